#pragma once
// Shared holder of one scene item: copying a holder adds a use, dropping the
// last holder deletes the item. The item pointer may be null (an item of an
// unknown class), and every user of a holder tolerates that.

#include <memory>

template <class T>
using SceneRef = std::shared_ptr<T>;

template <class T>
SceneRef<T> MakeSceneRef(std::unique_ptr<T> item) {
  return SceneRef<T>(std::move(item));
}
