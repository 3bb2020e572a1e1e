/*
 * Builds the quoted start command and recognises a stored one by finding the path past its first
 * character.
 */
#include "host/autorun.h"

ds_string AutorunCommand(ds_string_view executablePath) {
  ds_string text = u"\"";
  text += executablePath;
  text += u"\" -d";
  return text;
}

bool AutorunNamesProgram(ds_string_view value, ds_string_view executablePath) {
  const size_t at = value.find(executablePath);
  return at != ds_string_view::npos && at > 0;
}
