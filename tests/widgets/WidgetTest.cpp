// The widget base: sizes and positions as shares of the parent, touches with
// highlighting, interception by parents, clipping parents, focus moves and
// cloning.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/foundation/Ref.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/LayerColor.h"
#include "engine/scene/Scene.h"
#include "engine/widgets/Layout.h"
#include "engine/widgets/Widget.h"
#include "scene/TouchSupport.h"
#include "HookWidgets.h"
#include "support/FrameDriver.h"

namespace vane {
namespace {

using ui::Layout;
using ui::Widget;
using Type = Widget::TouchEventType;
using test::SizeHookWidget;

// A widget that records its touch events and those it sees intercepted.
class RecordingWidget : public Widget {
 public:
  static RecordingWidget* create(const std::string& name, std::vector<std::string>* log) {
    auto* widget = new RecordingWidget();
    widget->init();
    widget->setName(name);
    widget->_log = log;
    widget->addTouchEventListener([widget](Ref*, Type type) {
      widget->_log->push_back(widget->getName() + ":" + std::to_string(static_cast<int>(type)));
    });
    widget->autorelease();
    return widget;
  }
  void interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) override {
    _log->push_back(getName() + " saw " + sender->getName() + ":" + std::to_string(static_cast<int>(type)));
    Widget::interceptTouchEvent(type, sender, touch);
  }

 private:
  std::vector<std::string>* _log = nullptr;
};

class WidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver.reset(new test::FrameDriver(1.0f / 60, 90, 160));
    scene = Scene::create();
    driver->show(scene);
  }
  void TearDown() override { driver.reset(); }
  std::unique_ptr<test::FrameDriver> driver;
  Scene* scene = nullptr;
};

TEST_F(WidgetTest, SizeAndPositionAsSharesOfTheParent) {
  Widget* parent = Widget::create();
  parent->ignoreContentAdaptWithSize(false);
  parent->setContentSize(Size(200, 100));
  Widget* child = Widget::create();
  child->ignoreContentAdaptWithSize(false);
  child->setSizeType(Widget::SizeType::PERCENT);
  child->setSizePercent(Vec2(0.5f, 0.25f));
  child->setPositionType(Widget::PositionType::PERCENT);
  child->setPositionPercent(Vec2(0.5f, 0.5f));
  parent->addChild(child);
  scene->addChild(parent);
  EXPECT_EQ(child->getContentSize(), Size(100, 25));
  EXPECT_EQ(child->getPosition(), Vec2(100, 50));
  // The parent grows: the child follows.
  parent->setContentSize(Size(100, 40));
  EXPECT_EQ(child->getContentSize(), Size(50, 10));
  EXPECT_EQ(child->getPosition(), Vec2(50, 20));

  // Absolute position under a parent without width: no share, no division.
  Widget* flat = Widget::create();
  flat->ignoreContentAdaptWithSize(false);
  flat->setContentSize(Size(0, 50));
  Widget* inner = Widget::create();
  inner->setPosition(Vec2(10, 10));
  flat->addChild(inner);
  scene->addChild(flat);
  EXPECT_EQ(inner->getPositionPercent(), Vec2(0, 0));
}

TEST_F(WidgetTest, SetPositionTakesTheShareAxisByAxis) {
  // The share is taken on each axis the parent has an extent on; a parent of
  // no size at all leaves the share as it was.
  struct Case {
    Size parent;
    Vec2 share;
  } cases[] = {
      {Size(200, 100), Vec2(0.25f, 0.5f)},
      {Size(200, 0), Vec2(0.25f, 0)},
      {Size(0, 100), Vec2(0, 0.5f)},
      {Size(0, 0), Vec2(0.7f, 0.9f)},
  };
  for (const Case& c : cases) {
    Widget* parent = Widget::create();
    parent->ignoreContentAdaptWithSize(false);
    parent->setContentSize(c.parent);
    Widget* child = Widget::create();
    parent->addChild(child);
    scene->addChild(parent);
    child->setPositionPercent(Vec2(0.7f, 0.9f));
    child->setPosition(Vec2(50, 50));
    EXPECT_EQ(child->getPositionPercent(), c.share) << c.parent.width << " x " << c.parent.height;
    EXPECT_EQ(child->getPosition(), Vec2(50, 50));
  }
}

TEST_F(WidgetTest, TouchesHighlightAndClimbToParents) {
  std::vector<std::string> log;
  RecordingWidget* outer = RecordingWidget::create("outer", &log);
  outer->ignoreContentAdaptWithSize(false);
  outer->setContentSize(Size(90, 160));
  outer->setAnchorPoint(Vec2::ZERO);
  RecordingWidget* button = RecordingWidget::create("button", &log);
  button->ignoreContentAdaptWithSize(false);
  button->setContentSize(Size(40, 40));
  button->setPosition(Vec2(45, 80));  // covers 25..65, 60..100
  button->setTouchEnabled(true);
  outer->addChild(button);
  scene->addChild(outer);

  test::Finger finger;
  finger.down(45, 80);
  EXPECT_TRUE(button->isHighlighted());
  EXPECT_EQ(button->getBrightStyle(), Widget::BrightStyle::HIGHLIGHT);
  finger.up(46, 81);
  EXPECT_FALSE(button->isHighlighted());
  EXPECT_EQ(log, (std::vector<std::string>{"outer saw button:0", "button:0", "outer saw button:2", "button:2"}));

  // Begun inside, moved out, ended: cancelled.
  log.clear();
  finger.down(45, 80);
  finger.move(5, 5);
  EXPECT_FALSE(button->isHighlighted());
  finger.up(5, 5);
  EXPECT_EQ(log.back(), "button:3");

  // A disabled parent widget keeps its children from being touched.
  log.clear();
  outer->setEnabled(false);
  finger.down(45, 80);
  finger.up(45, 80);
  EXPECT_TRUE(log.empty());
  outer->setEnabled(true);
  // An invisible ancestor node likewise.
  outer->setVisible(false);
  finger.tap(45, 80);
  EXPECT_TRUE(log.empty());
}

// A press whose touch ends while input is off (a transition runs) or while
// the widget's listeners are paused ends as a cancel: the button does not
// stay pressed.
TEST_F(WidgetTest, ATouchThatEndsUnheardCancelsThePress) {
  EventDispatcher* dispatcher = driver->director()->getEventDispatcher();
  std::vector<std::string> log;
  RecordingWidget* button = RecordingWidget::create("button", &log);
  button->ignoreContentAdaptWithSize(false);
  button->setContentSize(Size(40, 40));
  button->setPosition(Vec2(45, 80));
  button->setTouchEnabled(true);
  scene->addChild(button);
  for (const bool dispatcherOff : {true, false}) {
    SCOPED_TRACE(dispatcherOff ? "input off" : "paused");
    log.clear();
    test::Finger finger;
    finger.down(45, 80);
    ASSERT_TRUE(button->isHighlighted());
    if (dispatcherOff) dispatcher->setEnabled(false);
    else dispatcher->pauseEventListenersForTarget(button);
    finger.up(45, 80);
    dispatcher->setEnabled(true);
    dispatcher->resumeEventListenersForTarget(button);
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_EQ(log, (std::vector<std::string>{"button:0", "button:3"})) << "began, then cancelled";
  }
}

TEST_F(WidgetTest, ClippingLayoutHidesTouchesOutsideIt) {
  std::vector<std::string> log;
  Layout* clip = Layout::create();
  clip->setContentSize(Size(30, 30));
  clip->setPosition(Vec2(10, 10));  // covers 10..40
  clip->setClippingEnabled(true);
  RecordingWidget* big = RecordingWidget::create("big", &log);
  big->ignoreContentAdaptWithSize(false);
  big->setContentSize(Size(60, 60));
  big->setAnchorPoint(Vec2::ZERO);  // covers 10..70 in the world
  big->setTouchEnabled(true);
  clip->addChild(big);
  scene->addChild(clip);
  test::Finger finger;
  finger.tap(55, 55);
  EXPECT_TRUE(log.empty()) << "hit, but where the layout clips it away";
  finger.tap(20, 20);
  EXPECT_EQ(log, (std::vector<std::string>{"big:0", "big:2"}));
  EXPECT_TRUE(big->isAffectedByClipping());
}

TEST_F(WidgetTest, FocusMovesAlongALinearLayout) {
  Layout* column = Layout::create();
  column->setLayoutType(Layout::Type::VERTICAL);
  column->setContentSize(Size(90, 160));
  std::vector<Widget*> items;
  for (int i = 0; i < 3; ++i) {
    Widget* item = Widget::create();
    item->ignoreContentAdaptWithSize(false);
    item->setContentSize(Size(40, 20));
    column->addChild(item);
    items.push_back(item);
  }
  scene->addChild(column);

  // The gaining widget hears of the change through its callback.
  std::vector<std::pair<Widget*, Widget*>> events;
  auto handler = items[1]->onFocusChanged;
  items[1]->onFocusChanged = [&](Widget* lost, Widget* gained) {
    events.emplace_back(lost, gained);
    handler(lost, gained);
  };

  items[0]->setFocused(true);
  EXPECT_EQ(items[0]->findNextFocusedWidget(Widget::FocusDirection::DOWN, items[0]), items[1]);
  EXPECT_TRUE(items[1]->isFocused());
  EXPECT_FALSE(items[0]->isFocused());
  EXPECT_EQ(Widget::getCurrentFocusedWidget(), items[1]);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], std::make_pair(items[0], items[1]));
  EXPECT_EQ(items[1]->findNextFocusedWidget(Widget::FocusDirection::UP, items[1]), items[0]);

  // At the end without loop focus it stays; with loop focus it wraps.
  items[2]->setFocused(true);
  items[0]->setFocused(false);
  EXPECT_EQ(items[2]->findNextFocusedWidget(Widget::FocusDirection::DOWN, items[2]), items[2]);
  column->setLoopFocus(true);
  EXPECT_EQ(items[2]->findNextFocusedWidget(Widget::FocusDirection::DOWN, items[2]), items[0]);
  // A widget that cannot take focus is passed over.
  items[1]->setFocusEnabled(false);
  EXPECT_EQ(items[0]->findNextFocusedWidget(Widget::FocusDirection::DOWN, items[0]), items[2]);
}

TEST_F(WidgetTest, FocusSearchAlongARowPassesPlainNodesAndWidgetsWithoutFocus) {
  // A row of children: 'w' a widget, 'x' a widget that takes no focus, 'n' a
  // plain node. The move starts from the child at `from`, which has focus
  // (unless it takes none); no loop focus.
  struct Case {
    const char* children;
    int from;
    Widget::FocusDirection direction;
    int expected;  // index of the child answered
  } cases[] = {
      // Only plain nodes follow: the search goes round to the first widget.
      {"wwn", 1, Widget::FocusDirection::RIGHT, 0},
      {"nww", 1, Widget::FocusDirection::LEFT, 2},
      // Past a widget without focus at the end of the row: focus stays.
      {"wwx", 1, Widget::FocusDirection::RIGHT, 1},
      {"xww", 1, Widget::FocusDirection::LEFT, 1},
      // Round to a widget without focus, then on from it.
      {"xwwn", 2, Widget::FocusDirection::RIGHT, 1},
      // Nothing in the row takes focus: the walk round it ends.
      {"xn", 0, Widget::FocusDirection::RIGHT, 0},
      {"xxn", 1, Widget::FocusDirection::RIGHT, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.children) + " from " + std::to_string(c.from));
    Layout* row = Layout::create();
    row->setLayoutType(Layout::Type::HORIZONTAL);
    std::vector<Node*> children;
    for (const char* kind = c.children; *kind; ++kind) {
      Node* child = *kind == 'n' ? Node::create() : Widget::create();
      if (*kind == 'x') static_cast<Widget*>(child)->setFocusEnabled(false);
      row->addChild(child);
      children.push_back(child);
    }
    scene->addChild(row);
    auto* from = static_cast<Widget*>(children[static_cast<size_t>(c.from)]);
    if (from->isFocusEnabled()) from->setFocused(true);
    Widget* next = from->findNextFocusedWidget(c.direction, from);
    EXPECT_EQ(next, children[static_cast<size_t>(c.expected)]);
    if (from->isFocusEnabled()) {
      EXPECT_EQ(Widget::getCurrentFocusedWidget(), next);
    }
    from->setFocused(false);
    if (next) next->setFocused(false);
    row->removeFromParent();
  }

  // Asked with no current widget, a row answers none, empty or not.
  for (int children : {0, 2}) {
    Layout* row = Layout::create();
    row->setLayoutType(Layout::Type::HORIZONTAL);
    for (int i = 0; i < children; ++i) row->addChild(Widget::create());
    scene->addChild(row);
    EXPECT_EQ(row->findNextFocusedWidget(Widget::FocusDirection::RIGHT, nullptr), nullptr) << children;
    row->removeFromParent();
  }
}

TEST_F(WidgetTest, FocusEntersANeighbouringLayoutAtTheNearestWidget) {
  // Two columns side by side; moving right from the middle of the first
  // lands on the middle of the second, moving back lands where it started.
  Layout* row = Layout::create();
  row->setLayoutType(Layout::Type::HORIZONTAL);
  row->setContentSize(Size(90, 160));
  Widget* items[2][3];
  for (auto& column : items) {
    Layout* layout = Layout::create();
    layout->setLayoutType(Layout::Type::VERTICAL);
    layout->setContentSize(Size(45, 160));
    for (Widget*& item : column) {
      item = Widget::create();
      item->ignoreContentAdaptWithSize(false);
      item->setContentSize(Size(40, 40));
      layout->addChild(item);
    }
    row->addChild(layout);
  }
  scene->addChild(row);
  driver->runFrames(1);  // lays the rows and columns out

  items[0][1]->setFocused(true);
  EXPECT_EQ(items[0][1]->findNextFocusedWidget(Widget::FocusDirection::RIGHT, items[0][1]), items[1][1]);
  EXPECT_TRUE(items[1][1]->isFocused());
  EXPECT_FALSE(items[0][1]->isFocused());
  EXPECT_EQ(items[1][1]->findNextFocusedWidget(Widget::FocusDirection::LEFT, items[1][1]), items[0][1]);
  // Within a column, down moves to the next item.
  EXPECT_EQ(items[0][1]->findNextFocusedWidget(Widget::FocusDirection::DOWN, items[0][1]), items[0][2]);
  items[0][2]->setFocused(false);
}

TEST_F(WidgetTest, AFocusedLayoutIsMeasuredFromWhatItsChildrenTakeUp) {
  // `inner` (100 x 100 at (100, 0)) holds one 20 x 20 widget that takes no
  // focus, so focus leaves it for its parent's children, searched from its
  // centre: that of what its children take up, (110, 10) in the world, not
  // the (150, 50) of its content size. Moving right picks the farthest child
  // (the centre lies right of the first widget): `far` from (110, 10),
  // `first` from (150, 50).
  auto makeBox = [](const Vec2& position) {
    Widget* w = Widget::create();
    w->ignoreContentAdaptWithSize(false);
    w->setContentSize(Size(20, 20));
    w->setPosition(position);
    return w;
  };
  Layout* outer = Layout::create();
  outer->setContentSize(Size(300, 300));
  Widget* first = makeBox(Vec2(0, 10));
  Widget* far = makeBox(Vec2(110, 130));
  Layout* inner = Layout::create();
  inner->setContentSize(Size(100, 100));
  inner->setPosition(Vec2(100, 0));
  inner->setFocusEnabled(false);
  Widget* content = makeBox(Vec2(10, 10));
  content->setFocusEnabled(false);
  inner->addChild(content);
  outer->addChild(first);
  outer->addChild(far);
  outer->addChild(inner);
  scene->addChild(outer);

  inner->setFocused(true);
  EXPECT_EQ(inner->findNextFocusedWidget(Widget::FocusDirection::RIGHT, inner), far);
  EXPECT_TRUE(far->isFocused());
  EXPECT_FALSE(inner->isFocused());
  far->setFocused(false);

  // The pass-focus search: the nearest-child search after init; the move
  // above set the farthest search that its direction asked for.
  ASSERT_TRUE(static_cast<bool>(Layout::create()->onPassFocusToChild));
  EXPECT_EQ(Layout::create()->onPassFocusToChild(Widget::FocusDirection::RIGHT, nullptr), 0);
  ASSERT_TRUE(static_cast<bool>(outer->onPassFocusToChild));
  EXPECT_EQ(outer->onPassFocusToChild(Widget::FocusDirection::RIGHT, first), 1) << "the farthest from first";
}

// Records every focus change announced to the widgets it is given, through
// the gaining widget's callback (each announcement calls it once; the losing
// widget's is called too and is not counted).
struct FocusLog {
  void watch(Widget* widget) {
    auto handler = widget->onFocusChanged;
    widget->onFocusChanged = [this, handler, widget](Widget* lost, Widget* gained) {
      if (gained == widget) changes.emplace_back(lost, gained);
      handler(lost, gained);
    };
  }
  std::vector<std::pair<Widget*, Widget*>> changes;
};

TEST_F(WidgetTest, FocusBetweenNestedLayoutsEndsInOneCall) {
  // A focused layout holding a focus-enabled layout none of whose children
  // takes focus: the inner one hands the focus back, and the search once went
  // round until the stack ran out. Alone, the focused layout keeps the focus
  // and nothing is announced. Beside a widget, the parent's search picks the
  // nearest or the farthest candidate as the direction asks: either the
  // focus stays, or it moves to the widget and that is announced once.
  const Widget::FocusDirection directions[] = {Widget::FocusDirection::LEFT, Widget::FocusDirection::RIGHT,
                                               Widget::FocusDirection::UP, Widget::FocusDirection::DOWN};
  int movesToNeighbour = 0;
  for (bool beside : {false, true}) {
    for (Widget::FocusDirection direction : directions) {
      SCOPED_TRACE(::testing::Message() << (beside ? "beside a widget" : "alone") << ", direction "
                                        << static_cast<int>(direction));
      Layout* outer = Layout::create();
      outer->setContentSize(Size(60, 60));
      Layout* inner = Layout::create();
      inner->setContentSize(Size(30, 30));
      Widget* inert = Widget::create();
      inert->setFocusEnabled(false);
      inner->addChild(inert);
      outer->addChild(inner);
      Layout* holder = Layout::create();
      Widget* neighbour = Widget::create();
      neighbour->ignoreContentAdaptWithSize(false);
      neighbour->setContentSize(Size(20, 20));
      neighbour->setPosition(Vec2(70, 0));
      holder->addChild(outer);
      if (beside) holder->addChild(neighbour);
      scene->addChild(holder);
      FocusLog log;
      for (Widget* w : {static_cast<Widget*>(holder), static_cast<Widget*>(outer), static_cast<Widget*>(inner),
                        inert, neighbour}) {
        log.watch(w);
      }

      outer->setFocused(true);
      Widget* next = outer->findNextFocusedWidget(direction, outer);
      EXPECT_EQ(Widget::getCurrentFocusedWidget(), next);
      if (next == neighbour) {
        EXPECT_TRUE(beside);
        ++movesToNeighbour;
        EXPECT_EQ(log.changes, (std::vector<std::pair<Widget*, Widget*>>{{outer, neighbour}}));
      } else {
        EXPECT_EQ(next, outer);
        EXPECT_TRUE(log.changes.empty());
      }
      if (next) next->setFocused(false);
      holder->removeFromParent();
    }
  }
  EXPECT_GT(movesToNeighbour, 0) << "the parent's search was reached";
}

TEST_F(WidgetTest, TheNextFocusCallbackIsAskedOncePerMove) {
  Layout* column = Layout::create();
  column->setLayoutType(Layout::Type::VERTICAL);
  std::vector<Widget*> items;
  FocusLog log;
  for (int i = 0; i < 3; ++i) {
    items.push_back(Widget::create());
    column->addChild(items.back());
    log.watch(items.back());
  }
  scene->addChild(column);
  std::vector<Widget::FocusDirection> asked;

  // An answer is taken as it is and announced once.
  items[0]->onNextFocusedWidget = [&](Widget::FocusDirection direction) -> Widget* {
    asked.push_back(direction);
    return items[2];
  };
  items[0]->setFocused(true);
  EXPECT_EQ(items[0]->findNextFocusedWidget(Widget::FocusDirection::DOWN, items[0]), items[2]);
  EXPECT_EQ(asked, std::vector<Widget::FocusDirection>{Widget::FocusDirection::DOWN});
  EXPECT_EQ(log.changes, (std::vector<std::pair<Widget*, Widget*>>{{items[0], items[2]}}));
  EXPECT_TRUE(items[2]->isFocused());

  // No answer: asked once as well, then the layout's search moves on.
  asked.clear();
  items[2]->onNextFocusedWidget = [&](Widget::FocusDirection direction) -> Widget* {
    asked.push_back(direction);
    return nullptr;
  };
  EXPECT_EQ(items[2]->findNextFocusedWidget(Widget::FocusDirection::UP, items[2]), items[1]);
  EXPECT_EQ(asked, std::vector<Widget::FocusDirection>{Widget::FocusDirection::UP});
  items[1]->setFocused(false);
}

// A widget that closes its dialog when it gains focus, the dialog holding
// the layout searched and every widget in it: whichever public call moved the
// focus, it finishes on live objects and its answer stays alive for the
// caller until the release pool drains.
TEST_F(WidgetTest, AFocusCallbackThatClosesTheDialogLeavesNoDanglingAnswer) {
  enum class Entry { kWidget, kLayout, kLayoutPassingFocus, kNextFocusCallback };
  for (Entry entry : {Entry::kWidget, Entry::kLayout, Entry::kLayoutPassingFocus, Entry::kNextFocusCallback}) {
    SCOPED_TRACE(static_cast<int>(entry));
    Node* dialog = Node::create();
    scene->addChild(dialog);
    Layout* column = Layout::create();
    column->setLayoutType(Layout::Type::VERTICAL);
    column->setContentSize(Size(90, 160));
    dialog->addChild(column);
    std::vector<Widget*> items;
    auto closed = std::make_shared<bool>(false);
    for (int i = 0; i < 2; ++i) {
      Widget* item = Widget::create();
      item->ignoreContentAdaptWithSize(false);
      item->setContentSize(Size(40, 20));
      column->addChild(item);
      const auto handler = item->onFocusChanged;
      item->onFocusChanged = [closed, dialog, item, handler](Widget* lost, Widget* gained) {
        if (handler) handler(lost, gained);
        if (gained != item || *closed) return;
        *closed = true;
        dialog->removeFromParent();
      };
      items.push_back(item);
    }
    if (entry == Entry::kNextFocusCallback) {
      Widget* target = items[1];
      items[0]->onNextFocusedWidget = [target](Widget::FocusDirection) { return target; };
    }
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();  // the scene holds the dialog alone

    Widget* answer = nullptr;
    if (entry == Entry::kLayoutPassingFocus) {
      column->setPassFocusToChild(true);
      column->setFocused(true);
      answer = column->findNextFocusedWidget(Widget::FocusDirection::DOWN, column);
    } else {
      items[0]->setFocused(true);
      if (entry == Entry::kLayout) answer = column->findNextFocusedWidget(Widget::FocusDirection::DOWN, items[0]);
      else answer = items[0]->findNextFocusedWidget(Widget::FocusDirection::DOWN, items[0]);
    }
    EXPECT_TRUE(*closed);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    ASSERT_NE(answer, nullptr);
    EXPECT_GT(answer->getReferenceCount(), 0u) << "alive";
    EXPECT_TRUE(answer == items[0] || answer == items[1]);
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(Widget::getCurrentFocusedWidget(), nullptr) << "the focused widget went with its dialog";
  }
}

// The widget a focus move starts from is the caller's, and the dialog it sits
// in may hold it alone: a next-focus callback that answers nothing, or a
// pass-focus callback, closes that dialog. The move goes on from that widget
// and answers it alive (or the panel's child), never a freed one.
TEST_F(WidgetTest, AFocusCallbackThatClosesTheDialogOfTheStartingWidgetLeavesTheMoveWhole) {
  enum class Entry { kNextFocusCallback, kNextFocusCallbackFromALayout, kPassFocusCallback };
  for (Entry entry : {Entry::kNextFocusCallback, Entry::kNextFocusCallbackFromALayout, Entry::kPassFocusCallback}) {
    SCOPED_TRACE(static_cast<int>(entry));
    Node* dialog = Node::create();
    scene->addChild(dialog);
    Widget* start = entry == Entry::kNextFocusCallbackFromALayout ? Layout::create() : Widget::create();
    dialog->addChild(start);
    bool closed = false;
    auto close = [&closed, dialog] {
      if (!closed) dialog->removeFromParent();
      closed = true;
    };
    Widget* asker = nullptr;
    Widget* child = Widget::create();
    if (entry == Entry::kPassFocusCallback) {
      // A panel flagged focused while no widget holds the focus: the
      // callback is asked as set, not replaced by the distance search.
      Layout* panel = Layout::create();
      panel->addChild(child);
      panel->setFocused(true);
      child->setFocused(true);
      child->setFocused(false);
      panel->onPassFocusToChild = [close](Widget::FocusDirection, Widget*) {
        close();
        return 0;
      };
      asker = panel;
    } else {
      asker = Widget::create();
      asker->onNextFocusedWidget = [close](Widget::FocusDirection) -> Widget* {
        close();
        return nullptr;
      };
    }
    scene->addChild(asker);
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();  // the scene holds the dialog alone

    Widget* answer = asker->findNextFocusedWidget(Widget::FocusDirection::DOWN, start);
    EXPECT_TRUE(closed);
    ASSERT_NE(answer, nullptr);
    EXPECT_GT(answer->getReferenceCount(), 0u) << "alive";
    EXPECT_EQ(answer, entry == Entry::kPassFocusCallback ? child : start);
    if (Widget* focused = Widget::getCurrentFocusedWidget()) focused->setFocused(false);
    asker->setFocused(false);
    scene->removeAllChildren();
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();
  }
}

TEST_F(WidgetTest, CloneCopiesPropertiesParametersAndChildren) {
  Layout* model = Layout::create();
  model->setLayoutType(Layout::Type::RELATIVE);
  model->setContentSize(Size(50, 60));
  model->setBackGroundColorType(Layout::BackGroundColorType::SOLID);
  model->setBackGroundColor(Color3B(10, 20, 30));
  Widget* child = Widget::create();
  child->setTag(7);
  model->addChild(child);
  auto* parameter = static_cast<ui::RelativeLayoutParameter*>(child->getLayoutParameter());
  ASSERT_NE(parameter, nullptr) << "a relative layout supplies the parameter";
  parameter->setAlign(ui::RelativeLayoutParameter::CENTER_IN_PARENT);
  parameter->setMargin(ui::Margin(1, 2, 3, 4));

  auto* copy = dynamic_cast<Layout*>(model->clone());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->getContentSize(), Size(50, 60));
  EXPECT_EQ(copy->getLayoutType(), Layout::Type::RELATIVE);
  ASSERT_NE(copy->getColorLayer(), nullptr);
  EXPECT_EQ(copy->getColorLayer()->getColor(), Color3B(10, 20, 30));
  ASSERT_EQ(copy->getChildrenCount(), 1u);
  auto* copiedChild = dynamic_cast<Widget*>(copy->getChildByTag(7));
  ASSERT_NE(copiedChild, nullptr);
  auto* copiedParameter = dynamic_cast<ui::RelativeLayoutParameter*>(copiedChild->getLayoutParameter());
  ASSERT_NE(copiedParameter, nullptr);
  EXPECT_NE(copiedParameter, parameter);
  EXPECT_EQ(copiedParameter->getAlign(), ui::RelativeLayoutParameter::CENTER_IN_PARENT);
  EXPECT_EQ(copiedParameter->getMargin(), ui::Margin(1, 2, 3, 4));
}


// A widget entering sizes its children first; a child's size hook takes the
// widget out again (or out and back in): it runs exactly when it is in the
// running scene, and was entered once.
TEST_F(WidgetTest, AWidgetTakenOutByAChildsSizeHookAsItEntersDoesNotRun) {
  for (bool putBack : {false, true}) {
    SCOPED_TRACE(putBack ? "put back" : "taken out");
    Node* holder = Node::create();
    scene->addChild(holder);
    Widget* panel = Widget::create();
    panel->retain();
    SizeHookWidget* child = SizeHookWidget::create();
    child->setSizeType(Widget::SizeType::PERCENT);
    child->setSizePercent(Vec2(0.5f, 0.5f));
    panel->addChild(child);
    int enters = 0;
    panel->setOnEnterCallback([&enters] { ++enters; });
    auto once = std::make_shared<bool>(false);
    child->hook = [panel, holder, putBack, once] {
      if (*once) return;
      *once = true;
      panel->removeFromParent();
      if (putBack) holder->addChild(panel);
    };
    holder->addChild(panel);
    EXPECT_EQ(panel->isRunning(), putBack);
    EXPECT_EQ(child->isRunning(), putBack);
    EXPECT_EQ(panel->getParent(), putBack ? holder : nullptr);
    EXPECT_EQ(enters, putBack ? 1 : 0);
    holder->removeFromParent();
    EXPECT_FALSE(panel->isRunning());
    panel->release();
  }
}

// A widget's own exit hook moves its parent under another running node as
// the parent leaves: the parent enters again, and so does the widget, whose
// exit is still under way then; both run, and so do its protected children.
TEST_F(WidgetTest, AWidgetWhoseExitPutsItsParentBackRunsAgain) {
  for (bool layout : {false, true}) {
    SCOPED_TRACE(layout ? "layout" : "widget");
    Node* from = Node::create();
    Node* to = Node::create();
    scene->addChild(from);
    scene->addChild(to);
    Widget* panel = Widget::create();
    from->addChild(panel);
    Widget* child = layout ? Layout::create() : Widget::create();
    Node* inner = Node::create();
    child->addProtectedChild(inner);
    panel->addChild(child);
    auto once = std::make_shared<bool>(false);
    child->setOnExitCallback([panel, to, once] {
      if (*once) return;
      *once = true;
      RefHold hold(panel);
      panel->removeFromParentAndCleanup(false);
      to->addChild(panel);
    });
    from->removeFromParentAndCleanup(false);
    ASSERT_TRUE(*once);
    EXPECT_EQ(panel->getParent(), to);
    EXPECT_TRUE(panel->isRunning());
    EXPECT_TRUE(child->isRunning());
    EXPECT_TRUE(inner->isRunning());
    to->removeFromParent();
    EXPECT_FALSE(child->isRunning());
    EXPECT_FALSE(inner->isRunning());
  }
}

// A widget kind that makes no copies (its clone instance is null): cloning
// it gives nothing, and cloning a panel holding it copies the other children.
class UncopiedWidget : public Widget {
 public:
  static UncopiedWidget* create() {
    auto* widget = new UncopiedWidget();
    widget->init();
    widget->autorelease();
    return widget;
  }

 protected:
  Widget* createCloneInstance() override { return nullptr; }
};

TEST_F(WidgetTest, AKindThatMakesNoCopiesIsLeftOutOfItsPanelsClone) {
  UncopiedWidget* uncopied = UncopiedWidget::create();
  EXPECT_EQ(uncopied->clone(), nullptr);
  Layout* model = Layout::create();
  Widget* plain = Widget::create();
  plain->setTag(1);
  model->addChild(plain);
  model->addChild(uncopied);
  Widget* copy = model->clone();
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->getChildrenCount(), 1u);
  EXPECT_EQ(copy->getChildren().at(0)->getTag(), 1);
}

// The focus is one widget's: a copy of the focused widget starts without it.
TEST_F(WidgetTest, ACloneOfTheFocusedWidgetHasNoFocus) {
  for (bool layout : {false, true}) {
    SCOPED_TRACE(layout ? "layout" : "widget");
    Widget* model = layout ? Layout::create() : Widget::create();
    scene->addChild(model);
    model->setFocused(true);
    Widget* copy = model->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->isFocused());
    EXPECT_TRUE(model->isFocused());
    EXPECT_EQ(Widget::getCurrentFocusedWidget(), model);
    EXPECT_TRUE(copy->isFocusEnabled()) << "whether it may take focus is copied";
    model->setFocused(false);
    model->removeFromParent();
  }
}

// A panel that passes the focus to a child layout asks its pass-focus
// callback which child; the callback closes the dialog the panel sits in
// (the scene held the dialog alone). The search finishes on the panel, which
// no longer has a parent, and writes nothing to the dialog that went.
TEST_F(WidgetTest, APassFocusCallbackThatClosesTheDialogLeavesThePanelsSearchWhole) {
  Layout* dialog = Layout::create();
  scene->addChild(dialog);
  Layout* panel = Layout::create();
  panel->setLayoutType(Layout::Type::VERTICAL);
  dialog->addChild(panel);
  Layout* sub = Layout::create();  // takes the focus itself: none of its children does
  panel->addChild(sub);
  panel->setPassFocusToChild(true);
  bool closed = false;
  panel->onPassFocusToChild = [&](Widget::FocusDirection, Widget*) {
    if (!closed) dialog->removeFromParent();
    closed = true;
    return 0;
  };
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();  // the scene holds the dialog alone
  panel->retain();
  panel->setFocused(true);
  Widget* answer = panel->findNextFocusedWidget(Widget::FocusDirection::DOWN, panel);
  EXPECT_TRUE(closed);
  EXPECT_EQ(panel->getParent(), nullptr);
  EXPECT_TRUE(answer == sub || answer == panel);
  if (Widget* focused = Widget::getCurrentFocusedWidget()) focused->setFocused(false);
  panel->release();
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();
}

// A panel passing the focus asks its pass-focus callback which child; the
// callback takes the panel's first child out (its only holder) and answers
// that index, or the chosen child's focus callback moves it to another panel.
// The search goes on over the children still there and answers a live one.
TEST_F(WidgetTest, APassFocusSearchWhoseCallbacksTakeChildrenOutAnswersALiveOne) {
  for (const bool reparent : {false, true}) {
    SCOPED_TRACE(reparent ? "the chosen child moves to another panel" : "the first child goes");
    Layout* panel = Layout::create();
    panel->setLayoutType(Layout::Type::VERTICAL);
    scene->addChild(panel);
    Layout* other = Layout::create();
    scene->addChild(other);
    Widget* first = Widget::create();
    Widget* second = Widget::create();
    panel->addChild(first);
    panel->addChild(second);
    panel->setPassFocusToChild(true);
    if (reparent) {
      const auto handler = first->onFocusChanged;
      first->onFocusChanged = [first, other, handler](Widget* lost, Widget* gained) {
        if (handler) handler(lost, gained);
        if (gained != first || first->getParent() == other) return;
        first->retain();
        first->removeFromParent();
        other->addChild(first);
        first->release();
      };
    } else {
      panel->onPassFocusToChild = [first](Widget::FocusDirection, Widget*) {
        first->removeFromParent();
        return 0;
      };
    }
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();  // the panels alone hold their children
    panel->setFocused(true);
    if (!reparent) {
      // No widget holds the focus: the callback is asked as set, not
      // replaced by the distance search.
      second->setFocused(true);
      second->setFocused(false);
    }
    Widget* answer = panel->findNextFocusedWidget(Widget::FocusDirection::DOWN, panel);
    ASSERT_NE(answer, nullptr);
    EXPECT_GT(answer->getReferenceCount(), 0u) << "alive";
    EXPECT_EQ(answer, reparent ? first : second);
    EXPECT_EQ(answer->getParent(), reparent ? other : panel);
    if (Widget* focused = Widget::getCurrentFocusedWidget()) focused->setFocused(false);
    panel->setFocused(false);
    scene->removeAllChildren();
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();
  }
}

// A widget whose listener the dispatcher let go of (removeEventListeners-
// ForTarget, as a game's screen does on exit) says touch is off, and
// switching it on again gives it a listener that hears.
TEST_F(WidgetTest, TheTouchSwitchFollowsWhatTheDispatcherHolds) {
  std::vector<std::string> log;
  RecordingWidget* button = RecordingWidget::create("b", &log);
  button->ignoreContentAdaptWithSize(false);
  button->setContentSize(Size(40, 40));
  button->setPosition(Vec2(20, 20));
  scene->addChild(button);
  button->setTouchEnabled(true);
  ASSERT_TRUE(button->isTouchEnabled());
  EventDispatcher* dispatcher = driver->director()->getEventDispatcher();
  dispatcher->removeEventListenersForTarget(button);
  EXPECT_FALSE(button->isTouchEnabled());
  button->setTouchEnabled(true);
  EXPECT_TRUE(button->isTouchEnabled());
  EXPECT_EQ(dispatcher->getListenersForTarget(button).size(), 1u);
  test::Finger finger;
  finger.tap(20, 20);
  EXPECT_FALSE(log.empty()) << "the rebuilt listener hears";
  button->setTouchEnabled(false);
  EXPECT_TRUE(dispatcher->getListenersForTarget(button).empty());
}

// A member function of some object, told of each touch after the callback.
class TouchTarget : public Ref {
 public:
  explicit TouchTarget(std::vector<std::string>* log) : _log(log) {}
  void onTouch(Ref* sender, int type) {
    senders.push_back(sender);
    _log->push_back("selector:" + std::to_string(type));
  }
  std::vector<Ref*> senders;

 private:
  std::vector<std::string>* _log;
};

// Nothing in the engine sets the target and selector; a widget kind may.
class TargetWidget : public Widget {
 public:
  static TargetWidget* create() {
    auto* widget = new TargetWidget();
    widget->init();
    widget->autorelease();
    return widget;
  }
  void setTouchTarget(Ref* target, TouchSelector selector) {
    _touchEventListener = target;
    _touchEventSelector = selector;
  }
  Ref* touchTarget() const { return _touchEventListener; }
  TouchSelector touchSelector() const { return _touchEventSelector; }

 protected:
  Widget* createCloneInstance() override { return TargetWidget::create(); }
};

TEST_F(WidgetTest, TouchSelectorFollowsTheCallbackAndIsCloned) {
  std::vector<std::string> log;
  TouchTarget target(&log);
  const auto selector = static_cast<Widget::TouchSelector>(&TouchTarget::onTouch);
  TargetWidget* button = TargetWidget::create();
  button->ignoreContentAdaptWithSize(false);
  button->setContentSize(Size(40, 40));
  button->setPosition(Vec2(45, 80));
  button->setTouchEnabled(true);
  button->addTouchEventListener(
      [&log](Ref*, Type type) { log.push_back("callback:" + std::to_string(static_cast<int>(type))); });
  button->setTouchTarget(&target, selector);
  scene->addChild(button);

  test::Finger finger;
  finger.down(45, 80);
  finger.move(46, 80);
  finger.up(46, 80);
  finger.down(45, 80);
  finger.move(5, 5);
  finger.up(5, 5);  // ended outside: cancelled
  EXPECT_EQ(log, (std::vector<std::string>{"callback:0", "selector:0", "callback:1", "selector:1", "callback:2",
                                            "selector:2", "callback:0", "selector:0", "callback:1", "selector:1",
                                            "callback:3", "selector:3"}));
  for (Ref* sender : target.senders) EXPECT_EQ(sender, button);

  // A clone carries the same target and selector, and names itself as sender.
  auto* copy = dynamic_cast<TargetWidget*>(button->clone());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->touchTarget(), &target);
  EXPECT_EQ(copy->touchSelector(), selector);
  log.clear();
  target.senders.clear();
  copy->onTouchCancelled(nullptr, nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"callback:3", "selector:3"}));
  EXPECT_EQ(target.senders, std::vector<Ref*>{copy});

  // A target without a selector is not called.
  button->setTouchTarget(&target, nullptr);
  log.clear();
  finger.tap(45, 80);
  EXPECT_EQ(log, (std::vector<std::string>{"callback:0", "callback:2"}));
}

// A dialog with a close button: the button's callback removes the dialog,
// which held the only references to both. Each says when it is destroyed.
class ClosingDialog : public Layout {
 public:
  static ClosingDialog* create(std::vector<std::string>* log) {
    auto* dialog = new ClosingDialog();
    dialog->init();
    dialog->_log = log;
    dialog->autorelease();
    return dialog;
  }
  ~ClosingDialog() override { _log->push_back("dialog gone"); }
  void onClose(Ref*, int type) { _log->push_back("dialog heard:" + std::to_string(type)); }

 private:
  std::vector<std::string>* _log = nullptr;
};

class CloseButton : public TargetWidget {
 public:
  static CloseButton* create(std::vector<std::string>* log) {
    auto* button = new CloseButton();
    button->init();
    button->_log = log;
    button->autorelease();
    return button;
  }
  ~CloseButton() override { _log->push_back("button gone"); }

 private:
  std::vector<std::string>* _log = nullptr;
};

TEST_F(WidgetTest, AWidgetRemovedByItsOwnTouchCallbackLivesUntilTheCallbacksReturn) {
  std::vector<std::string> log;
  ClosingDialog* dialog = ClosingDialog::create(&log);
  CloseButton* button = CloseButton::create(&log);
  button->ignoreContentAdaptWithSize(false);
  button->setContentSize(Size(40, 40));
  button->setPosition(Vec2(45, 80));
  button->setTouchEnabled(true);
  button->setTouchTarget(dialog, static_cast<Widget::TouchSelector>(&ClosingDialog::onClose));
  const std::string name = "close";  // read by the callback after the removal
  button->addTouchEventListener([&log, dialog, name](Ref* sender, Type type) {
    if (type != Type::ENDED) return;
    dialog->removeFromParent();
    log.push_back(name + " removed " + static_cast<Widget*>(sender)->getName());
  });
  button->setName("its dialog");
  dialog->addChild(button);
  scene->addChild(dialog);
  driver->runFrames(1);  // the scene holds the only references now

  test::Finger finger;
  finger.tap(45, 80);
  driver->runFrames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"dialog heard:0", "close removed its dialog", "dialog heard:2",
                                            "dialog gone", "button gone"}));
  EXPECT_EQ(scene->getChildrenCount(), 0);
}

// A list that deletes the item a touch reaches at a chosen stage ("swipe to
// delete") while intercepting it. The item's handler goes on after the
// interception: the item lives until the handler is done, tells that stage,
// and hears nothing more.
class DeletingList : public Widget {
 public:
  static DeletingList* create(Type deleteOn) {
    auto* list = new DeletingList();
    list->init();
    list->_deleteOn = deleteOn;
    list->autorelease();
    return list;
  }
  void interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) override {
    if (type == _deleteOn) sender->removeFromParent();
    Widget::interceptTouchEvent(type, sender, touch);
  }

 private:
  Type _deleteOn = Type::ENDED;
};

TEST_F(WidgetTest, AParentMayRemoveTheWidgetWhileInterceptingItsTouch) {
  const std::pair<Type, std::vector<std::string>> cases[] = {
      {Type::BEGAN, {"item:0"}},
      {Type::MOVED, {"item:0", "item:1"}},
      {Type::ENDED, {"item:0", "item:1", "item:2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.first));
    std::vector<std::string> log;
    DeletingList* list = DeletingList::create(c.first);
    RecordingWidget* item = RecordingWidget::create("item", &log);
    item->ignoreContentAdaptWithSize(false);
    item->setContentSize(Size(40, 40));
    item->setPosition(Vec2(45, 80));
    item->setTouchEnabled(true);
    list->addChild(item);
    scene->addChild(list);
    driver->runFrames(1);  // the list holds the item's only reference now

    test::Finger finger;
    finger.down(45, 80);
    finger.move(46, 81);
    finger.up(46, 81);
    driver->runFrames(1);
    EXPECT_EQ(list->getChildrenCount(), 0u);
    EXPECT_EQ(log, c.second);
    list->removeFromParent();
  }
}

// A game's widget kind that overrides the touch handlers and goes on after
// the base's, whose touch callback closed the widget: the widget lives until
// its handler returns (the sanitizer build checks this).
class CountingButton : public Widget {
 public:
  static CountingButton* create() {
    auto* button = new CountingButton();
    button->init();
    button->autorelease();
    return button;
  }
  bool onTouchBegan(Touch* touch, Event* event) override {
    const bool hit = Widget::onTouchBegan(touch, event);
    ++heard;
    return hit;
  }
  void onTouchMoved(Touch* touch, Event* event) override {
    Widget::onTouchMoved(touch, event);
    ++heard;
  }
  void onTouchEnded(Touch* touch, Event* event) override {
    Widget::onTouchEnded(touch, event);
    ++heard;
  }
  int heard = 0;
};

TEST_F(WidgetTest, AnOverriddenHandlerGoesOnAfterItsCallbackClosedTheWidget) {
  for (const Type closeOn : {Type::BEGAN, Type::MOVED, Type::ENDED}) {
    SCOPED_TRACE(static_cast<int>(closeOn));
    CountingButton* button = CountingButton::create();
    button->ignoreContentAdaptWithSize(false);
    button->setContentSize(Size(40, 40));
    button->setPosition(Vec2(45, 80));
    button->setTouchEnabled(true);
    button->addTouchEventListener([closeOn](Ref* sender, Type type) {
      if (type == closeOn) static_cast<Widget*>(sender)->removeFromParent();
    });
    scene->addChild(button);
    driver->runFrames(1);  // the scene holds the only reference now

    test::Finger finger;
    finger.down(45, 80);
    finger.move(46, 81);
    finger.up(46, 81);
    driver->runFrames(1);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
  }
}

// A widget whose world transform is singular (scaled to 0 on an axis, or
// under a parent that is) covers no point: its transform has no inverse to
// take a touch into its space. Neither a touch at (5, 5), outside its
// full-size square (10..30), nor one at (12, 12), inside it, reaches the
// flattened button; nor on the first frame of a pop-in from scale 0.
TEST_F(WidgetTest, AWidgetScaledToNothingIsNotHit) {
  std::vector<std::string> log;
  Node* holder = Node::create();
  scene->addChild(holder);
  RecordingWidget* button = RecordingWidget::create("button", &log);
  button->ignoreContentAdaptWithSize(false);
  button->setContentSize(Size(20, 20));
  button->setPosition(Vec2(20, 20));
  button->setTouchEnabled(true);
  holder->addChild(button);
  struct Case {
    const char* name;
    std::function<void()> flatten;
  };
  const Case cases[] = {
      {"scaled to 0 in x", [button] { button->setScaleX(0); }},
      {"scaled to 0 in y", [button] { button->setScaleY(0); }},
      {"scaled to 0 in x and y", [button] { button->setScale(0); }},
      {"rotated and scaled to 0 in y", [button] { button->setRotation(60); button->setScaleY(0); }},
      {"parent scaled to 0", [holder] { holder->setScale(0); }},
      {"parent rotated and scaled to 0 in x", [holder] { holder->setRotation(45); holder->setScaleX(0); }},
      {"first frame of a pop-in",
       [this, button] {
         button->setScale(0);
         button->runAction(ScaleTo::create(0.25f, 1));
         driver->runFrames(1);
         ASSERT_EQ(button->getScaleX(), 0);
       }},
  };
  test::Finger finger;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.flatten();
    for (const Vec2& at : {Vec2(5, 5), Vec2(12, 12)}) {
      EXPECT_FALSE(button->hitTest(at)) << at.x;
      finger.tap(at.x, at.y);
    }
    EXPECT_TRUE(log.empty());
    // Back in shape, the same touch reaches it.
    driver->runFrames(30);
    for (Node* node : {static_cast<Node*>(button), holder}) {
      node->setRotation(0);
      node->setScale(1);
    }
    EXPECT_TRUE(button->hitTest(Vec2(12, 12)));
    finger.tap(12, 12);
    EXPECT_EQ(log, (std::vector<std::string>{"button:0", "button:2"}));
    log.clear();
  }
}

}  // namespace
}  // namespace vane
