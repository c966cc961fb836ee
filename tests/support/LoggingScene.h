/*
 * Each life-cycle override calls the Scene base first and then appends "<label>.<step>", so the
 * log follows the order in which the director drives scenes. The log is borrowed rather than owned
 * and must outlive every scene that writes to it.
 */
#pragma once
// A scene that writes its life-cycle steps ("A.enter", "A.exitStarted", ...)
// into a shared log. One made by createWithDraws also notes each visit
// ("A.visit") and, through a custom command, each render ("A.render").
#include <string>
#include <vector>

#include "engine/rendering/CustomCommand.h"
#include "engine/rendering/Renderer.h"
#include "engine/scene/Scene.h"

namespace vane {
namespace test {

class LoggingScene : public Scene {
 public:
  using Log = std::vector<std::string>;

  // The scene is returned autoreleased, and only the log pointer is stored.
  static LoggingScene* create(const std::string& name, Log* log) {
    auto* scene = new LoggingScene();
    scene->init();
    scene->_label = name;
    scene->_log = log;
    scene->autorelease();
    return scene;
  }
  static LoggingScene* createWithDraws(const std::string& name, Log* log) {
    LoggingScene* scene = create(name, log);
    scene->_logDraws = true;
    // The lambda holds the raw scene pointer, so the command must not run after the scene is
    // freed.
    scene->_command.func = [scene] { scene->_log->push_back(scene->_label + ".render"); };
    return scene;
  }

  void onEnter() override {
    Scene::onEnter();
    _log->push_back(_label + ".enter");
  }
  void onEnterTransitionFinished() override {
    Scene::onEnterTransitionFinished();
    _log->push_back(_label + ".enterFinished");
  }
  void onExitTransitionStarted() override {
    Scene::onExitTransitionStarted();
    _log->push_back(_label + ".exitStarted");
  }
  void onExit() override {
    Scene::onExit();
    _log->push_back(_label + ".exit");
  }
  void cleanup() override {
    Scene::cleanup();
    _log->push_back(_label + ".cleanup");
  }
  // With draws logged, the base draw is skipped. "visit" is written while the scene tree is
  // traversed and "render" later, when the renderer runs the queued command, so the log separates
  // the two phases.
  void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override {
    if (!_logDraws) {
      Scene::draw(renderer, transform, flags);
      return;
    }
    _log->push_back(_label + ".visit");
    // The one member command is re-initialised with global order 0 and queued again on every draw.
    _command.init(0);
    renderer->addCommand(&_command);
  }

 private:
  std::string _label;
  Log* _log = nullptr;
  bool _logDraws = false;
  CustomCommand _command;
};

}  // namespace test
}  // namespace vane
