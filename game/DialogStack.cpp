/*
 * Records the tags of the opened dialogs in opening order and adds each dialog to the running
 * scene under its tag. close drops one list entry and the scene's child of that tag, and
 * closeEvery repeats close until neither the list nor the scene holds the tag.
 */
#include "game/DialogStack.h"

#include <algorithm>

#include "engine/foundation/Director.h"
#include "engine/scene/Scene.h"

void DialogStack::open(vane::Node* dialog, int tag) {
  // The tag is recorded even when there is no scene or no dialog, so the list can hold tags that
  // have no child.
  _tags.push_back(tag);
  vane::Scene* scene = vane::Director::getInstance()->getRunningScene();
  if (scene && dialog) scene->addChild(dialog, kDialogZOrder, tag);
}

void DialogStack::close(int tag) {
  for (auto it = _tags.begin(); it != _tags.end(); ++it) {
    if (*it == tag) {
      _tags.erase(it);
      break;
    }
  }
  vane::Scene* scene = vane::Director::getInstance()->getRunningScene();
  // Only one child of the tag goes per call; closeEvery loops for any others.
  if (scene && scene->getChildByTag(tag)) scene->removeChildByTag(tag, true);
}

void DialogStack::closeEvery(int tag) {
  vane::Scene* scene = vane::Director::getInstance()->getRunningScene();
  while (std::find(_tags.begin(), _tags.end(), tag) != _tags.end() || (scene && scene->getChildByTag(tag))) close(tag);
}
