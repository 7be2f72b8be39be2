// Scenes on real widgets: a storyboard scene's outlets and actions, text-field delegate calls,
// touches through the responder chain, modal presentation and dismissal, and alerts.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>

#include "UIKitTestSupport.h"

namespace {

using uikit_test::settle;

// Plays every role a scene needs, as controller, text field delegate, table data source and table
// delegate, and writes each call to `log`. The tests compare that log to check order as well as
// occurrence. Each instance has its own log, so a presenter and the scene it presents can be told
// apart.
class SceneController : public UIViewController,
                        public UITextFieldDelegate,
                        public UITableViewDataSource,
                        public UITableViewDelegate {
  public:
    static std::shared_ptr<SceneController> initWithCoder(NSCoder& coder) {
        return superInitWithCoder(std::shared_ptr<SceneController>(new SceneController()), coder);
    }

    // The outlet setters are called by selector while the scene is built, before viewDidLoad.
    void setField(std::shared_ptr<UITextField> v) { field = v; }
    void setButton(std::shared_ptr<UIButton> v) { button = v; }
    void setLabel(std::shared_ptr<UILabel> v) { label = v; }
    void setTable(std::shared_ptr<UITableView> v) { table = v; }
    void buttonAction(id sender) {
        log.push_back("action");
        // The button is cast to its base so that both sides are the same pointer type, which
        // compares identity.
        EXPECT_EQ(sender, std::static_pointer_cast<NSObject>(button.lock()));
    }

    // Has the shape of an action, with a sender it ignores, so that a button can be wired to it by
    // selector.
    void dismissForTest(id) { dismissViewControllerAnimated(false, nullptr); }

    void viewDidLoad() override {
        // The suffix appears only if all four outlets are alive, so one string comparison checks
        // both the connections and their timing.
        log.push_back(
            std::string("viewDidLoad") +
            (field.lock() && button.lock() && label.lock() && table.lock() ? " with outlets" : ""));
        // The delegate is set here and not by the storyboard, so it depends on the field outlet
        // being connected first.
        if (auto f = field.lock())
            f->setDelegate(std::dynamic_pointer_cast<UITextFieldDelegate>(self<NSObject>()));
    }
    void viewDidAppear(bool) override { log.push_back("viewDidAppear"); }
    void prepare(UIStoryboardSegue& segue, const std::any& sender) override {
        log.push_back("prepare " + segue.identifier().value_or("?"));
        // Asked before anything else touches the destination, since reaching for its view could
        // load it and spoil the answer.
        preparedDestinationLoaded = segue.destinationViewController()->isViewLoaded();
        preparedSender = sender;
        preparedDestination = segue.destinationViewController();
    }
    void touchesBegan(const std::set<std::shared_ptr<UITouch>>&, UIEvent*) override {
        log.push_back("touches");
        // Ending the edit from here leads to the textFieldShouldEndEditing call, so "touches"
        // always comes before "shouldEnd" in the log.
        if (auto f = field.lock()) f->resignFirstResponder();
    }

    bool textFieldShouldReturn(UITextField& f) override {
        log.push_back("shouldReturn");
        // The field asks to end and reports the end from inside this call, before true is
        // returned. That is why the log reads "shouldReturn", "shouldEnd", "didEnd".
        f.resignFirstResponder();
        return true;
    }
    bool textFieldShouldEndEditing(UITextField&) override {
        log.push_back("shouldEnd");
        // A test sets this to false to keep the field in editing; textFieldDidEndEditing is then
        // not called.
        return allowEnd;
    }
    void textFieldDidEndEditing(UITextField& f) override {
        log.push_back("didEnd " + f.text().value_or(""));
    }

    // Three rows fill only the upper part of the table, which leaves an empty area for the touch
    // test.
    long long tableViewNumberOfRowsInSection(UITableView&, long long) override { return 3; }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAt(UITableView& t,
                                                           const NSIndexPath& p) override {
        // Relies on the prototype that buildScene registers under the same identifier.
        auto cell = t.dequeueReusableCellWithIdentifier("cell", p);
        cell->textLabel()->setText("row " + std::to_string(p.row));
        return cell;
    }
    void tableViewDidSelectRowAt(UITableView&, const NSIndexPath& p) override {
        log.push_back("select " + std::to_string(p.row));
    }

    // The views belong to the view tree, so the controller only watches them. Lock each one before
    // use, as it is empty once the view has gone.
    std::weak_ptr<UITextField> field;
    std::weak_ptr<UIButton> button;
    std::weak_ptr<UILabel> label;
    std::weak_ptr<UITableView> table;
    std::vector<std::string> log;
    bool allowEnd = true;
    // Starts as true, so the expectation of false can hold only if prepare really ran.
    bool preparedDestinationLoaded = true;
    std::any preparedSender;
    // Weak, so that the presenter's record does not keep a dismissed scene alive and hide a leak
    // from the tests.
    std::weak_ptr<UIViewController> preparedDestination;

  protected:
    SceneController() = default;
};

// Makes the class and its selectors known by name during static initialisation. The storyboard
// looks up "Test.SceneController", and the outlet and action connections below use these strings,
// so both sides have to match.
[[maybe_unused]] const ObjCClass& sceneClass =
    ClassTable<SceneController>("Test.SceneController", "UIViewController")
        .classMethod(
            "initWithCoder:", [](NSCoder* c) -> id { return SceneController::initWithCoder(*c); })
        .method("setField:", &SceneController::setField)
        .method("setButton:", &SceneController::setButton)
        .method("setLabel:", &SceneController::setLabel)
        .method("setTable:", &SceneController::setTable)
        .method("buttonAction:", &SceneController::buttonAction)
        .method("dismissForTest:", &SceneController::dismissForTest)
        .done();

// Where things lie in the scene.
const QRect kLabel(16, 100, 200, 30);
const QRect kButton(16, 150, 100, 44);
const QRect kField(16, 220, 300, 40);
const QRect kTable(0, 300, 390, 300);
// Below the table, which ends at y 600, and clear of every control, so a click here lands on the
// plain root view.
const QPoint kBackground(200, 700);

// Builds the view tree of both test scenes. The local pointers end with this function and the
// controller's outlets are weak, so it is adding the views to the root that keeps them alive.
std::shared_ptr<UIView> buildScene(UIViewController& controller) {
    auto root = std::make_shared<UIView>();
    root->setBackgroundColor(UIColor::whiteColor());
    auto label = std::make_shared<UILabel>();
    label->setText("A label");
    auto button = std::make_shared<UIButton>();
    button->setTitle("Button");
    auto field = std::make_shared<UITextField>();
    auto table = std::make_shared<UITableView>();
    // Must be there before the table asks the controller for a cell, since the controller dequeues
    // by this identifier.
    table->registerCellPrototype("cell", UITableViewCellStyle::defaultStyle);
    for (auto& v : std::vector<std::shared_ptr<UIView>>{label, button, field, table})
        root->addSubview(v);
    const auto frame = [](const QRect& r) {
        return CGRectMake(r.x(), r.y(), r.width(), r.height());
    };
    label->setFrame(frame(kLabel));
    button->setFrame(frame(kButton));
    field->setFrame(frame(kField));
    table->setFrame(frame(kTable));
    // Each name is a selector in the class table above; the connection goes through the runtime
    // and not through a direct call.
    UIStoryboard::connectOutlet(controller, "setField:", field);
    UIStoryboard::connectOutlet(controller, "setButton:", button);
    UIStoryboard::connectOutlet(controller, "setLabel:", label);
    UIStoryboard::connectOutlet(controller, "setTable:", table);
    UIStoryboard::connectAction(*button, controller, "buttonAction:");
    // Makes the controller the table's data source and delegate, which is how row selections reach
    // the log.
    UIStoryboard::connectTable(*table, controller);
    return root;
}

// Both scenes share one class and one builder, so their controls lie at the same places. The segue
// "next" leads from the first scene to the second.
[[maybe_unused]] const bool storyboardRegistered = [] {
    UIStoryboard::registerStoryboard("Test", [] {
        UIStoryboardDefinition board;
        board.initialScene = "first";
        board.scenes.push_back({"first", "Test.SceneController", &buildScene});
        board.scenes.push_back({"second", "Test.SceneController", &buildScene});
        board.segues.push_back({"next", "first", "second"});
        return board;
    });
    return true;
}();

// Gives each test a fresh storyboard scene shown in its own window. `first` is the controller
// under test, and its log already holds the start-up calls when a test begins, so tests that
// compare the log clear it first.
class SceneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto storyboard = UIStoryboard::storyboardWithName("Test");
        ASSERT_TRUE(storyboard);
        first = std::dynamic_pointer_cast<SceneController>(
            storyboard->instantiateInitialViewController());
        ASSERT_TRUE(first);
        // Showing the window loads the view and makes it appear, so both calls are logged before
        // the test body starts.
        host = std::make_unique<uikit_test::Host>(first);
    }
    void TearDown() override {
        // The test's own reference goes first, so the window holds the last one and the host's
        // final settle can clean up after the controller.
        first.reset();
        host.reset();
    }
    QWidget* windowWidget() const { return host->window->widget(); }
    void click(QPoint inWindow) {
        // Finds the innermost widget at the point, as a real press would, then converts to that
        // widget's coordinates. The target is therefore chosen by what lies on top and not by the
        // test.
        QWidget* target = windowWidget()->childAt(inWindow);
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(windowWidget(), inWindow));
    }
    QLineEdit* fieldWidget() const {
        // The cast is unchecked and relies on the text field being backed by a QLineEdit. The
        // outlet must still be alive.
        return static_cast<QLineEdit*>(first->field.lock()->widget());
    }

    std::shared_ptr<SceneController> first;
    std::unique_ptr<uikit_test::Host> host;
};

TEST_F(SceneTest, OutletsAreConnectedBeforeViewDidLoad) {
    // Guards the two index reads that follow, which would run past the end of a shorter log.
    ASSERT_GE(first->log.size(), 2u);
    EXPECT_EQ(first->log[0], "viewDidLoad with outlets");
    EXPECT_EQ(first->log[1], "viewDidAppear");
    EXPECT_TRUE(first->table.lock()->dataSource());
    EXPECT_FALSE(first->field.lock()->isEditing()) << "no field edits before it is tapped";
}

TEST_F(SceneTest, EnterEndsEditingThroughTheDelegateInOrder) {
    click(kField.center());
    ASSERT_TRUE(first->field.lock()->isEditing());
    QTest::keyClicks(fieldWidget(), "Milk");
    // Cleared after typing, so that only the calls caused by the Return key are compared.
    first->log.clear();
    QTest::keyClick(fieldWidget(), Qt::Key_Return);
    EXPECT_EQ(first->log, (std::vector<std::string>{"shouldReturn", "shouldEnd", "didEnd Milk"}));
    EXPECT_FALSE(first->field.lock()->isEditing());
}

TEST_F(SceneTest, AClickElsewhereEndsEditingThroughTheController) {
    click(kField.center());
    QTest::keyClicks(fieldWidget(), "Eggs");
    first->log.clear();
    click(kBackground);
    // The press reaches the controller first, which makes the field give up focus; only then is
    // the delegate asked, and told the final text.
    EXPECT_EQ(first->log, (std::vector<std::string>{"touches", "shouldEnd", "didEnd Eggs"}));
    EXPECT_FALSE(first->field.lock()->isEditing());

    // Not editing: a touch changes nothing.
    first->log.clear();
    // The controller still calls resignFirstResponder, but on a field that is not editing this
    // must not reach the delegate.
    click(kBackground);
    EXPECT_EQ(first->log, (std::vector<std::string>{"touches"}));
}

TEST_F(SceneTest, ADelegateThatRefusesKeepsTheFieldEditing) {
    first->allowEnd = false;
    click(kField.center());
    first->log.clear();
    click(kBackground);
    // With no "didEnd" the refusal is shown to stop the sequence half way, and the field keeps its
    // editing state.
    EXPECT_EQ(first->log, (std::vector<std::string>{"touches", "shouldEnd"}));
    EXPECT_TRUE(first->field.lock()->isEditing());
}

// `log` is the complete list of calls one click should cause; an empty list means the control
// takes the click without telling the controller.
struct TouchCase {
    const char* name;
    QPoint where;
    std::vector<std::string> log;
};
void PrintTo(const TouchCase& c, std::ostream* os) { *os << c.name; }

class Touches : public SceneTest, public ::testing::WithParamInterface<TouchCase> {};

TEST_P(Touches, ReachTheControllerOnlyWhereNoControlTakesThem) {
    first->log.clear();
    click(GetParam().where);
    EXPECT_EQ(first->log, GetParam().log);
}

// A label lets the touch through to the controller, while a button, a field and a table keep it.
// The row case clicks 66 pixels below the table's top, inside the second row, hence "select 1".
// The last case clicks at y 589, ten above the table's bottom edge at 599: that is past the three
// rows, so there is neither a selection nor a touch.
INSTANTIATE_TEST_SUITE_P(
    Cases, Touches,
    ::testing::Values(TouchCase{"Background", kBackground, {"touches"}},
                      TouchCase{"Label", kLabel.center(), {"touches"}},
                      TouchCase{"Button", kButton.center(), {"action"}},
                      TouchCase{"TextField", kField.center(), {}},
                      TouchCase{"TableRow", kTable.topLeft() + QPoint(100, 66), {"select 1"}},
                      TouchCase{"TableBelowRows", kTable.bottomLeft() + QPoint(100, -10), {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SceneTest, ASeguePreparesThenPresentsAndDismissalBringsThePresenterBack) {
    first->log.clear();
    // The index path stands for any value a caller may pass as sender, and it has to arrive in
    // prepare unchanged.
    first->performSegueWithIdentifier("next", std::any(NSIndexPath{2, 0}));
    ASSERT_EQ(first->log, (std::vector<std::string>{"prepare next"}));
    EXPECT_FALSE(first->preparedDestinationLoaded) << "prepare runs before the destination loads";
    // The pointer form of any_cast gives null for a wrong type instead of throwing, so the next
    // line can read the value without risk of an exception.
    ASSERT_TRUE(std::any_cast<NSIndexPath>(&first->preparedSender));
    EXPECT_EQ(std::any_cast<NSIndexPath>(first->preparedSender).row, 2);

    auto second = std::dynamic_pointer_cast<SceneController>(first->presentedViewController());
    ASSERT_TRUE(second);
    // The controller handed to prepare must be the very one presented, otherwise anything set on
    // it there would be lost.
    EXPECT_EQ(second, first->preparedDestination.lock());
    EXPECT_EQ(second->presentingViewController(), first);
    EXPECT_EQ(second->log, (std::vector<std::string>{"viewDidLoad with outlets", "viewDidAppear"}));
    EXPECT_TRUE(second->view()->widget()->isVisible());
    // A covered presenter leaves the screen, which is why its dismissal below brings a second
    // "viewDidAppear". An alert behaves differently.
    EXPECT_FALSE(first->view()->widget()->isVisible())
        << "the modal screen covers the whole presenter";
    EXPECT_EQ(second->view()->frame().size.height, UIWindow::phoneHeight);

    // Presenting while presenting is ignored.
    first->presentViewController(UIViewController::initWithNibName(std::nullopt, nullptr), false,
                                 nullptr);
    // The second request must not replace the scene already shown.
    EXPECT_EQ(first->presentedViewController(), second);

    bool completed = false;
    std::weak_ptr<SceneController> gone = second;
    // Animation is asked for, but animations are switched off for the tests, so the completion has
    // run by the time the call returns.
    second->dismissViewControllerAnimated(true, [&] { completed = true; });
    // Drops the test's own strong reference. From here only the framework could keep the scene
    // alive, which is what `gone` checks.
    second.reset();
    EXPECT_TRUE(completed);
    EXPECT_EQ(first->presentedViewController(), nullptr);
    EXPECT_EQ(first->log.back(), "viewDidAppear");
    EXPECT_TRUE(first->view()->widget()->isVisible());
    // The release may be deferred to the event loop, so the queue is drained before the weak
    // pointer is examined.
    settle();
    EXPECT_TRUE(gone.expired()) << "the dismissed controller is released";
}

TEST_F(SceneTest, AnAnimatedPresentationAndDismissalFinishAndReleaseTheScene) {
    // As the app runs: both transitions animated, the dismissed view taken off screen while
    // its animation finishes.
    UIView::setAnimationsEnabled(true);
    // The fixture has shown the first scene without animation; only the transitions from here on
    // are animated.
    first->performSegueWithIdentifier("next", std::any());
    auto second = std::dynamic_pointer_cast<SceneController>(first->presentedViewController());
    ASSERT_TRUE(second);
    // Now the presentation takes time, so the event loop runs until the second scene has both
    // loaded and appeared. Dismissing sooner would test an interrupted transition instead.
    QTRY_VERIFY_WITH_TIMEOUT(second->log.size() == 2 && second->log.back() == "viewDidAppear", 5000);
    first->log.clear();
    bool completed = false;
    std::weak_ptr<SceneController> gone = second;
    second->dismissViewControllerAnimated(true, [&] { completed = true; });
    second.reset();
    // The completion writes to a local variable through a reference, so the test has to wait for
    // it before going on to its checks.
    QTRY_VERIFY_WITH_TIMEOUT(completed, 5000);
    // The switch is global, so it goes back to the setting the other tests expect.
    UIView::setAnimationsEnabled(false);
    // Exactly one entry: the presenter must appear again once, not once at the start and once at
    // the end of the animation.
    EXPECT_EQ(first->log, std::vector<std::string>{"viewDidAppear"});
    EXPECT_EQ(first->presentedViewController(), nullptr);
    settle();
    EXPECT_TRUE(gone.expired()) << "the dismissed controller is released";
}

TEST_F(SceneTest, AnUnknownSegueDoesNothing) {
    first->log.clear();
    first->performSegueWithIdentifier("nowhere", std::any());
    // The log stays empty because prepare is not called either when no segue has that name.
    EXPECT_TRUE(first->log.empty());
    EXPECT_EQ(first->presentedViewController(), nullptr);
}

TEST_F(SceneTest, AButtonOfAPresentedSceneCanDismissIt) {
    first->performSegueWithIdentifier("next", std::any());
    auto second = std::dynamic_pointer_cast<SceneController>(first->presentedViewController());
    ASSERT_TRUE(second);
    // The button's own click takes the scene off the screen; nothing is freed under it.
    second->button.lock()->addTarget(second, "dismissForTest:");
    std::weak_ptr<SceneController> gone = second;
    // Released before the click, so the scene lives only through its presentation and the
    // dismissal inside the click handler is a real test of lifetime.
    second.reset();
    // The first scene has a button at the same place, but it is hidden, so the lookup finds the
    // one in the presented scene.
    QWidget* target = windowWidget()->childAt(kButton.center());
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::LeftButton, {},
                      target->mapFrom(windowWidget(), kButton.center()));
    EXPECT_EQ(first->presentedViewController(), nullptr);
    settle();
    EXPECT_TRUE(gone.expired());
}

// Alerts.

std::shared_ptr<UIButton> alertButton(UIAlertController& alert, const std::string& title) {
    // Searches the alert's widgets for a button with this title and gives null if there is none.
    // Widgets without a matching UIButton fail the cast and are skipped. The owning pointer comes
    // from the object itself, so the caller shares ownership with the alert and must drop it
    // before checking for release.
    for (QWidget* w : alert.view()->widget()->findChildren<QWidget*>())
        if (auto* b = dynamic_cast<UIButton*>(UIView::viewOfWidget(w));
            b && b->currentTitle() == title)
            return std::static_pointer_cast<UIButton>(b->weak_from_this().lock());
    return nullptr;
}

// `choose` is the title of the button to press; `handlerRuns` says whether the Save handler should
// then have run.
struct AlertCase {
    const char* name;
    const char* choose;
    bool handlerRuns;
};
void PrintTo(const AlertCase& c, std::ostream* os) { *os << c.name; }

class Alerts : public SceneTest, public ::testing::WithParamInterface<AlertCase> {};

TEST_P(Alerts, ChoosingAnActionClosesTheAlertThenRunsItsHandler) {
    auto alert = UIAlertController::alertControllerWithTitle("New List", "Please enter the name",
                                                             UIAlertControllerStyle::alert);
    alert->addTextFieldWithConfigurationHandler([](UITextField& f) {
        f.setPlaceholder("new list");
        f.setFont(UIFont::systemFontOfSize(22));
        f.setTextAlignment(NSTextAlignment::center);
    });
    int handled = 0;
    bool closedFirst = false;
    std::string typed;
    // Captured weakly, so the check inside the handler does not depend on a further owner of the
    // presenter.
    std::weak_ptr<SceneController> presenter = first;
    // The handler holds the alert, as the app's Save handler does.
    alert->addAction(UIAlertAction::actionWithTitle(
        "Save", UIAlertActionStyle::defaultStyle, [&, alert](UIAlertAction& action) {
            // The captured alert closes a circle: the alert owns the action, the action its
            // handler, and the handler the alert. Choosing either action must break it, also when
            // this handler never runs.
            ++handled;
            // True only if the alert is already off the presenter at this point, so a handler is
            // free to present something else.
            closedFirst = !presenter.lock()->presentedViewController();
            // The field has to remain readable after the alert has closed, because the handler
            // takes its text here.
            typed = alert->textFields().at(0)->text().value_or("");
            EXPECT_EQ(action.title(), "Save");
        }));
    // A null handler is allowed; choosing the action then only closes the alert.
    alert->addAction(UIAlertAction::actionWithTitle("Cancel", UIAlertActionStyle::cancel, nullptr));
    ASSERT_EQ(alert->textFields().size(), 1u);
    EXPECT_EQ(alert->textFields()[0]->placeholder(), "new list");
    EXPECT_EQ(alert->textFields()[0]->font()->pointSize(), 22);
    EXPECT_EQ(alert->textFields()[0]->textAlignment(), NSTextAlignment::center);

    first->log.clear();
    first->presentViewController(alert, true, nullptr);
    ASSERT_EQ(first->presentedViewController(), alert);
    EXPECT_TRUE(first->view()->widget()->isVisible()) << "the presenter stays visible, dimmed";
    // The field starts editing without a click, so the keys below can go straight to its widget.
    EXPECT_TRUE(alert->textFields()[0]->isEditing()) << "the field takes the keyboard";
    // The spaces around the word show that the text is passed on exactly as typed, with no
    // trimming.
    QTest::keyClicks(static_cast<QLineEdit*>(alert->textFields()[0]->widget()), " Party ");

    auto button = alertButton(*alert, GetParam().choose);
    ASSERT_TRUE(button);
    std::weak_ptr<UIAlertController> gone = alert;
    // With the test's reference gone, the alert is held by its presentation and by the handler it
    // owns. The button is released after the click for the same reason.
    alert.reset();
    QTest::mouseClick(button->widget(), Qt::LeftButton);
    button.reset();

    EXPECT_EQ(first->presentedViewController(), nullptr);
    // A count rather than a flag, so a handler that ran twice would fail as well.
    EXPECT_EQ(handled, GetParam().handlerRuns ? 1 : 0);
    if (GetParam().handlerRuns) {
        EXPECT_TRUE(closedFirst);
        EXPECT_EQ(typed, " Party ");
    }
    // The presenter stayed visible behind the alert, so closing it must not log another
    // "viewDidAppear".
    EXPECT_TRUE(first->log.empty()) << "an alert never took the presenter off the screen";
    settle();
    EXPECT_TRUE(gone.expired()) << "the alert, its actions and their handlers are released";
}

INSTANTIATE_TEST_SUITE_P(Cases, Alerts,
                         ::testing::Values(AlertCase{"Save", "Save", true},
                                           AlertCase{"Cancel", "Cancel", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Save is added first but Cancel has to be placed left of it, so the position follows the action's
// style while the list keeps the order of adding.
TEST_F(SceneTest, AnAlertWithTwoActionsPutsCancelOnTheLeft) {
    auto alert =
        UIAlertController::alertControllerWithTitle("T", "M", UIAlertControllerStyle::alert);
    alert->addAction(
        UIAlertAction::actionWithTitle("Save", UIAlertActionStyle::defaultStyle, nullptr));
    alert->addAction(UIAlertAction::actionWithTitle("Cancel", UIAlertActionStyle::cancel, nullptr));
    first->presentViewController(alert, false, nullptr);
    auto save = alertButton(*alert, "Save"), cancel = alertButton(*alert, "Cancel");
    ASSERT_TRUE(save && cancel);
    EXPECT_LT(cancel->frame().origin.x, save->frame().origin.x);
    // Equal heights show that two actions share one row and are not stacked.
    EXPECT_EQ(cancel->frame().origin.y, save->frame().origin.y);
    EXPECT_EQ(alert->actions().at(0)->title(), "Save")
        << "actions keep the order they were added in";
    // Index 1 is Cancel, the second one added. Choosing it directly, without a click, has to close
    // the alert just as the button does.
    alert->chooseAction(alert->actions().at(1));
    EXPECT_EQ(first->presentedViewController(), nullptr);
}

}  // namespace
