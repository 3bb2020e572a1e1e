// Controllers: the undo history, controllers bound to one parameter, handler
// controllers and the bindings that own them, in either order of destruction.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "params/media_param.h"

namespace {

using ::testing::ElementsAre;

// Records the sources it is notified with.
class SourceSpy : public MediaControlT<MediaParam> {
 public:
  void OnParamChanged(MediaControl* source) override { sources.push_back(source); }
  std::vector<MediaControl*> sources;
};

// --- Undo history

TEST(UndoCtrlT, RecordPutsTheMirrorFirst) {
  // Record puts the mirror, the controller's copy of the current value, at the front: first 1,
  // then 2 before it. The 3 stays in the mirror alone until the next Record.
  MediaParamT<int> p(1);
  UndoCtrlT<int>& u = p.undo;
  EXPECT_TRUE(u.history.empty());
  u.Record();
  p.SetValue(2);
  u.Record();
  p.SetValue(3);
  EXPECT_THAT(u.history, ElementsAre(2, 1));
  EXPECT_EQ(u.cursor, 0u);
  EXPECT_EQ(u.mirror, 3);
}

// The history holds 20 entries. The 21st Record puts 21 in front, and 1 falls off the back.
TEST(UndoCtrlT, RecordOnAFullHistoryDropsTheOldest) {
  MediaParamT<int> p;
  for (int v = 1; v <= 20; ++v) {
    p.SetValue(v);
    p.undo.Record();
  }
  ASSERT_EQ(p.undo.history.size(), 20u);
  EXPECT_EQ(p.undo.history.front(), 20);
  EXPECT_EQ(p.undo.history.back(), 1);

  p.SetValue(21);
  p.undo.Record();
  EXPECT_EQ(p.undo.history.size(), 20u);
  EXPECT_EQ(p.undo.history.front(), 21);
  EXPECT_EQ(p.undo.history.back(), 2);
  EXPECT_EQ(p.undo.cursor, 0u);
}

// Undo removes nothing: it swaps the mirror with the entry at the cursor and moves the cursor on,
// and Redo steps back and swaps again. From c with [b, a], one Undo gives b with [c, a], a second
// gives a with [c, b]. The same list thus serves both directions.
TEST(UndoCtrlT, UndoAndRedoExchangeTheMirrorWithTheHistory) {
  MediaParamT<ds_string> p(ds_string(u"a"));
  SourceSpy spy;
  spy.Attach(p);
  p.undo.Record();  // [a]
  p.SetValue(u"b");
  p.undo.Record();  // [b, a]
  p.SetValue(u"c");
  // The spy has heard the SetValue calls as well; from here on only undo and redo should count.
  spy.sources.clear();

  p.undo.Undo();
  EXPECT_EQ(p.value, u"b");
  EXPECT_EQ(p.undo.mirror, u"b");
  EXPECT_THAT(p.undo.history, ElementsAre(u"c", u"a"));
  EXPECT_EQ(p.undo.cursor, 1u);
  EXPECT_THAT(spy.sources, ElementsAre(&p.undo));  // others hear the undo as the source

  p.undo.Undo();
  EXPECT_EQ(p.value, u"a");
  EXPECT_THAT(p.undo.history, ElementsAre(u"c", u"b"));
  EXPECT_EQ(p.undo.cursor, 2u);

  p.undo.Undo();  // past the oldest: nothing
  EXPECT_EQ(p.value, u"a");
  EXPECT_EQ(p.undo.cursor, 2u);

  p.undo.Redo();
  EXPECT_EQ(p.value, u"b");
  EXPECT_THAT(p.undo.history, ElementsAre(u"c", u"a"));
  EXPECT_EQ(p.undo.cursor, 1u);

  p.undo.Redo();
  EXPECT_EQ(p.value, u"c");
  EXPECT_THAT(p.undo.history, ElementsAre(u"b", u"a"));
  EXPECT_EQ(p.undo.cursor, 0u);

  p.undo.Redo();  // at the newest: nothing
  EXPECT_EQ(p.value, u"c");
  // Two undos and two redos were heard; the two calls at the ends of the history added nothing.
  EXPECT_EQ(spy.sources.size(), 4u);
}

TEST(UndoCtrlT, EmptyHistoryDoesNothing) {
  MediaParamT<float> p(0.5f);
  SourceSpy spy;
  spy.Attach(p);
  p.undo.Undo();
  p.undo.Redo();
  EXPECT_EQ(p.value, 0.5f);
  EXPECT_EQ(p.undo.mirror, 0.5f);
  EXPECT_TRUE(spy.sources.empty());
}

// The recorded value equals the current one, so the swap changes no value and is silent, yet the
// cursor still moves.
TEST(UndoCtrlT, ExchangeWithAnEqualEntryNotifiesNobody) {
  MediaParamT<Vector3> p(Vector3{1, 2, 3});
  SourceSpy spy;
  spy.Attach(p);
  p.undo.Record();
  p.undo.Undo();
  EXPECT_EQ(p.undo.cursor, 1u);
  EXPECT_EQ(p.value, (Vector3{1, 2, 3}));
  EXPECT_TRUE(spy.sources.empty());
}

// After the Undo, 3 stands in front as the value to redo. Record drops it, since redoing past a
// new entry would make no sense, and then puts the mirror 2 before 1.
TEST(UndoCtrlT, RecordAfterUndoDropsTheEntriesNewerThanTheCursor) {
  MediaParamT<unsigned int> p(1);
  p.undo.Record();
  p.SetValue(2);
  p.undo.Record();
  p.SetValue(3);
  p.undo.Undo();  // value 2, history [3, 1], cursor 1
  p.undo.Record();
  EXPECT_THAT(p.undo.history, ElementsAre(2u, 1u));
  EXPECT_EQ(p.undo.cursor, 0u);
}

// Once detached, the mirror no longer follows the value, and Undo has no parameter to write to:
// the value stays 6 while the mirror keeps 5.
TEST(UndoCtrlT, DetachedControllerLeavesTheMirrorAlone) {
  MediaParamT<int> p(5);
  p.undo.Detach();
  EXPECT_EQ(p.undo.owner, nullptr);
  p.SetValue(6);
  EXPECT_EQ(p.undo.mirror, 5);
  p.undo.Record();
  p.undo.Undo();  // with no owner, only the history moves
  EXPECT_EQ(p.value, 6);
}

TEST(MediaControl, QueryFlagIsFalseForEveryKind) {
  MediaParamT<int> p;
  SourceSpy spy;
  UINTSclaleTo<float> scaled;
  MediaDirection dir;
  // A MediaDirection can stand here because it is a controller as well as a parameter.
  const MediaControl* controls[] = {&p.undo, &spy, &scaled, &dir};
  for (const MediaControl* c : controls) EXPECT_FALSE(c->QueryFlag());
}

// --- Controllers bound to one parameter

TEST(MediaControlT, DestructionRemovesEveryOccurrenceOfItself) {
  MediaParamT<int> p;
  auto spy = std::make_unique<SourceSpy>();
  spy->Attach(p);
  // A second entry for the same controller, made by hand. Destruction has to erase both, or a
  // later change would call a dead object; the other entries keep their order.
  p.controllers.push_back(spy.get());
  SourceSpy other;
  other.Attach(p);
  spy.reset();
  EXPECT_THAT(p.controllers, ElementsAre(&p.undo, &other));
}

// A controller remembers one parameter only, so Attach must first leave the old one. An entry left
// behind there would not be found when the controller dies.
TEST(MediaControlT, AttachMovesItFromItsPreviousParameter) {
  MediaParamT<int> first, second;
  SourceSpy spy;
  spy.Attach(first);
  spy.Attach(second);
  EXPECT_EQ(spy.param, &second);
  EXPECT_THAT(first.controllers, ElementsAre(&first.undo));
  EXPECT_THAT(second.controllers, ElementsAre(&second.undo, &spy));
}

// The parameter dies first and has to clear the spy's pointer to it, or the spy's destructor would
// reach into a list that is gone.
TEST(MediaControlT, DetachedControllerDoesNotTouchTheParameterWhenDestroyed) {
  auto spy = std::make_unique<SourceSpy>();
  {
    MediaParamT<int> p;
    spy->Attach(p);
  }
  EXPECT_EQ(spy->param, nullptr);
  spy.reset();  // the sanitizer build catches any access to the dead parameter
}

// --- Handler controllers and bindings

// An item that reacts to its own parameters, as descriptions do.
class Widget {
 public:
  // Binding waits for the constructor body because Bind calls the handlers at once, and they write
  // to members declared after `bindings`.
  Widget() { BindAll(); }
  // Copies the parameters but not the bindings, whose controllers are tied to the other widget.
  // BindAll makes a new set, and the recorded calls start afresh.
  Widget(const Widget& other) : count(other.count), label(other.label), angle(other.angle) {
    BindAll();
  }

  void OnCount(unsigned int v) { counts.push_back(v); }
  void OnLabel() { ++labelCalls; }
  void OnAngle(unsigned int v) { lastAngle = v; }

  MediaParamT<unsigned int> count{3};
  MediaParamT<ds_string> label;
  MediaDirection angle;
  // After the parameters it binds, so it goes first.
  ParamBindings bindings;

  std::vector<unsigned int> counts;
  int labelCalls = 0;
  // No test sets this value, so a 0 here shows that the handler ran on binding.
  unsigned int lastAngle = 999;

 private:
  void BindAll() {
    bindings.Bind(count, this, &Widget::OnCount);
    bindings.Bind(label, this, &Widget::OnLabel);
    bindings.Bind(angle, this, &Widget::OnAngle);
  }
};

TEST(ParamBindings, BindCallsTheHandlerAtOnceWithTheCurrentValue) {
  Widget w;
  EXPECT_THAT(w.counts, ElementsAre(3u));
  EXPECT_EQ(w.labelCalls, 1);
  EXPECT_EQ(w.lastAngle, 0u);
  EXPECT_EQ(w.bindings.Controllers().size(), 3u);
}

// The second SetValue(7) changes nothing and calls nobody. Controllers are called in list order,
// so the undo mirror is up to date before a handler runs.
TEST(ParamBindings, HandlersFollowChangesAfterTheParametersOwnControllers) {
  Widget w;
  w.count.SetValue(7);
  w.count.SetValue(7);
  w.label.SetValue(u"x");
  w.angle.SetValue(90);
  EXPECT_THAT(w.counts, ElementsAre(3u, 7u));
  EXPECT_EQ(w.labelCalls, 2);
  EXPECT_EQ(w.lastAngle, 90u);
  EXPECT_EQ(w.count.controllers.front(), &w.count.undo);
  EXPECT_EQ(w.count.controllers.size(), 2u);
  // The direction's own axes are current before its handler runs.
  ASSERT_EQ(w.angle.controllers.size(), 3u);
  EXPECT_EQ(w.angle.controllers[1], static_cast<MediaControl*>(&w.angle));
}

TEST(ParamBindings, HandlerIsCalledEvenWhenItsOwnControllerIsNotTheSource) {
  // The source is not passed on: a handler cannot tell who changed the value.
  Widget w;
  SourceSpy spy;
  spy.Attach(w.count);
  // The spy is named as the source and is therefore passed over, while the bound handler still
  // gets the 9.
  w.count.SetValue(9, &spy);
  EXPECT_THAT(w.counts, ElementsAre(3u, 9u));
  EXPECT_TRUE(spy.sources.empty());
}

// The copy takes over the value 5 and its own handler hears it once. Changing the copy does not
// reach the first widget, whose parameter still lists just its undo and its own binding.
TEST(ParamBindings, ACopyBindsItsOwnControllers) {
  Widget w;
  w.count.SetValue(5);
  Widget copy(w);
  EXPECT_THAT(copy.counts, ElementsAre(5u));
  copy.count.SetValue(6);
  EXPECT_THAT(copy.counts, ElementsAre(5u, 6u));
  EXPECT_THAT(w.counts, ElementsAre(3u, 5u));
  EXPECT_EQ(w.count.controllers.size(), 2u);
}

// The bindings go first and must take their controllers out of parameters that live on. One
// parameter may carry several bindings, with or without a value argument.
TEST(ParamBindings, DestroyedFirstLeavesNoEntryInAnyParameter) {
  MediaParamT<unsigned int> count(1);
  MediaParamT<ds_string> label;
  Widget target;
  {
    ParamBindings b;
    b.Bind(count, &target, &Widget::OnCount);
    b.Bind(label, &target, &Widget::OnLabel);
    b.Bind(count, &target, &Widget::OnLabel);  // any parameter, no value
    EXPECT_EQ(count.controllers.size(), 3u);
    EXPECT_EQ(label.controllers.size(), 2u);
  }
  EXPECT_THAT(count.controllers, ElementsAre(&count.undo));
  EXPECT_THAT(label.controllers, ElementsAre(&label.undo));
  count.SetValue(2);  // nothing dangling is called
  // 3 comes from the widget's own construction and 1 from the Bind above; the later 2 must not
  // show up.
  EXPECT_THAT(target.counts, ElementsAre(3u, 1u));
}

// The reverse order: the parameters die first and must clear the pointers held by controllers that
// the bindings still own.
TEST(ParamBindings, ParameterDestroyedFirstDetachesTheControllers) {
  Widget target;
  ParamBindings b;
  {
    MediaParamT<unsigned int> count(4);
    MediaRectangle rect;
    b.Bind(count, &target, &Widget::OnCount);
    b.Bind(rect.left, &target, &Widget::OnLabel);
    b.Bind(rect.spareA, &target, &Widget::OnLabel);
  }
  const auto& ctrls = b.Controllers();
  ASSERT_EQ(ctrls.size(), 3u);
  using CountCtrl = DS_FunLightCtrl<unsigned int, Widget>;
  using LabelCtrl = DS_FunLightCtrl2<Widget>;
  // Controllers are kept in the order of the Bind calls, and these casts to the concrete types
  // depend on it.
  EXPECT_EQ(static_cast<CountCtrl&>(*ctrls[0]).param, nullptr);
  EXPECT_EQ(static_cast<LabelCtrl&>(*ctrls[1]).param, nullptr);
  EXPECT_EQ(static_cast<LabelCtrl&>(*ctrls[2]).param, nullptr);
  EXPECT_THAT(target.counts, ElementsAre(3u, 4u));
  // One call from the widget's own constructor and one for each of the two edges bound here.
  EXPECT_EQ(target.labelCalls, 3);
  // The bindings then die without touching the dead parameters.
}

TEST(ParamBindings, SignedHandlerOnARectangleEdge) {
  struct View {
    void OnEdge(int v) { edges.push_back(v); }
    std::vector<int> edges;
  } view;
  MediaRectangle rect;
  // Written directly, so nobody is notified; the handler first sees -4 when it is bound.
  rect.left.value = -4;
  ParamBindings b;
  b.Bind(rect.left, &view, &View::OnEdge);
  b.Bind(rect.spareB, &view, &View::OnEdge);
  rect.left.SetValue(10);
  rect.spareB.SetValue(-1);
  // The first two values come from binding, the last two from the changes.
  EXPECT_THAT(view.edges, ElementsAre(-4, 0, 10, -1));
}

// Handlers declared by a base class, bound with a derived object as target.
struct BaseHandlers {
  void OnValue(int v) { seen.push_back(v); }
  void OnAny() { ++any; }
  std::vector<int> seen;
  int any = 0;
};
struct DerivedOwner : BaseHandlers {
  int own = 0;
};

// The target is a DerivedOwner while the member pointers belong to BaseHandlers, so Bind must
// accept two different class types.
TEST(ParamBindings, BindsHandlersOfABaseClass) {
  DerivedOwner owner;
  MediaParamT<int> p(8);
  ParamBindings b;
  b.Bind(p, &owner, &BaseHandlers::OnValue);
  b.Bind(p, &owner, &BaseHandlers::OnAny);
  p.SetValue(9);
  EXPECT_THAT(owner.seen, ElementsAre(8, 9));
  // One call on binding and one for the change to 9.
  EXPECT_EQ(owner.any, 2);
}

// OnSource sets a second parameter while the first is still notifying, so notifications nest: 21
// in `source` puts 42 into `doubled` before the outer SetValue returns.
TEST(ParamBindings, AHandlerMayChangeAnotherParameter) {
  struct Chain {
    MediaParamT<int> source;
    MediaParamT<int> doubled;
    std::vector<int> seen;
    ParamBindings bindings;
    void OnSource(int v) { doubled.SetValue(2 * v); }
    void OnDoubled(int v) { seen.push_back(v); }
  } c;
  c.bindings.Bind(c.source, &c, &Chain::OnSource);
  c.bindings.Bind(c.doubled, &c, &Chain::OnDoubled);
  c.source.SetValue(21);
  EXPECT_EQ(c.doubled.value, 42);
  // The 0 is the starting value, reported when `doubled` was bound.
  EXPECT_THAT(c.seen, ElementsAre(0, 42));
}

}  // namespace
