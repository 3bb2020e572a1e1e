#pragma once
// The description base of every scene object: what the document stores about
// an object. A slide asks each description for its runtime object.

#include <memory>

#include "doc/item.h"

class DS_ABObj;

class DS_ABObj_Constructor : public DS_IOF_Item {
  DS_STORED_BASE("DS_ABObj_Constructor", 1);

 public:
  DS_ABObj_Constructor() = default;
  DS_ABObj_Constructor(const DS_ABObj_Constructor&) = default;

  // A new runtime object for this description, owned by the caller.
  virtual std::unique_ptr<DS_ABObj> CreateObject() = 0;
  virtual void RenewIdentity() {}
  virtual void ResetState() {}

  ds_string name;  // the author's name for the object
};

// Reads one scene object description through ObjectReaders; null for an unknown class.
std::unique_ptr<DS_ABObj_Constructor> ReadObject(DS_IOF_Virtual& reader);
