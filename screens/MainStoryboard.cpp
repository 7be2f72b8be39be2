// The main storyboard, "Main": the lists scene (shown first) and the items scene, presented
// modally over it by the segue "toItemsSegue_id". Laid out for a phone-sized window.

#include "platform/uikit/UIKit.h"

namespace {

constexpr double kStatusBar = 44;  // the phone's status area above the bar
// Height of the bar below the status area; together they take the top 88 points.
constexpr double kBar = 44;
constexpr double kMargin = 16;

std::shared_ptr<UIColor> barColor() {
    return UIColor::colorWithRedGreenBlueAlpha(0.976, 0.976, 0.976, 1);
}
std::shared_ptr<UIColor> lineColor() {
    return UIColor::colorWithRedGreenBlueAlpha(0.78, 0.78, 0.8, 1);
}

std::shared_ptr<UIButton> barButton(const std::string& title, double points = 17) {
    auto button = std::make_shared<UIButton>();
    button->setTitle(title);
    button->setFont(UIFont::systemFontOfSize(points));
    return button;
}

// The top bar: the status area and the bar itself, with a line beneath.
struct TopBar {
    std::shared_ptr<UIView> bar = std::make_shared<UIView>();
    std::shared_ptr<UIView> line = std::make_shared<UIView>();

    // Adds both views to a root that already exists; their frames wait for layOut, as the width is
    // not known yet.
    TopBar(UIView& root) {
        bar->setBackgroundColor(barColor());
        line->setBackgroundColor(lineColor());
        root.addSubview(bar);
        root.addSubview(line);
    }
    // Const, so that the copy held by a layout handler can call it; that copy shares the same two
    // views. The bar spans 0 to 88 and the line sits at 88.
    void layOut(double width) const {
        bar->setFrame(CGRectMake(0, 0, width, kStatusBar + kBar));
        line->setFrame(CGRectMake(0, kStatusBar + kBar, width, 1));
    }
};

std::shared_ptr<UIView> buildListsScene(UIViewController& controller) {
    auto root = std::make_shared<UIView>();
    root->setBackgroundColor(UIColor::whiteColor());
    TopBar top(*root);

    auto profileButton = barButton("Profile");
    auto newListButton = barButton("+", 30);
    auto title = std::make_shared<UILabel>();
    title->setText("Lists");
    title->setFont(UIFont::boldSystemFontOfSize(17));
    title->setTextAlignment(NSTextAlignment::center);
    auto table = std::make_shared<UITableView>();
    table->setRowHeight(60);
    table->registerCellPrototype("listsCell", UITableViewCellStyle::subtitle);
    for (auto& view : std::vector<std::shared_ptr<UIView>>{title, profileButton, newListButton})
        top.bar->addSubview(view);
    root->addSubview(table);

    // Outlets and actions go by selector name, so each string must be one the controller's class
    // registers; the compiler cannot check them.
    UIStoryboard::connectOutlet(controller, "setProfileButton:", profileButton);
    UIStoryboard::connectOutlet(controller, "setListsTableView:", table);
    UIStoryboard::connectAction(*profileButton, controller, "profileAction:");
    UIStoryboard::connectAction(*newListButton, controller, "newListAction:");
    UIStoryboard::connectTable(*table, controller);

    // The handler holds the child views but takes the root as a parameter: capturing the root's
    // shared pointer would make the root own itself, and it would not be freed.
    root->setLayoutHandler([top, profileButton, newListButton, title, table](UIView& view) {
        const CGRect b = view.bounds();
        const double w = b.size.width;
        top.layOut(w);
        profileButton->setFrame(CGRectMake(kMargin - 8, kStatusBar, 80, kBar));
        // At a width of 390 this is 390 - 16 - 44 + 8 = 338, so the button ends at 382, 8 points
        // from the edge, mirroring Profile, which starts at 8.
        newListButton->setFrame(CGRectMake(w - kMargin - 44 + 8, kStatusBar - 2, 44, kBar));
        // Leaves 100 points free on both sides, which keeps the title centred in the bar and clear
        // of Profile, whose frame ends at 88.
        title->setFrame(CGRectMake(100, kStatusBar, w - 200, kBar));
        const double top0 = kStatusBar + kBar + 1;
        // Takes what is left under the line: at a height of 844 the table starts at 89 and is 755
        // high.
        table->setFrame(CGRectMake(0, top0, w, b.size.height - top0));
    });
    return root;
}

std::shared_ptr<UIView> buildItemsScene(UIViewController& controller) {
    auto root = std::make_shared<UIView>();
    root->setBackgroundColor(UIColor::whiteColor());
    TopBar top(*root);

    auto backButton = barButton("\u2039 Lists");
    auto shareButton = barButton("Share");
    auto nameLabel = std::make_shared<UILabel>();
    nameLabel->setFont(UIFont::boldSystemFontOfSize(30));
    auto field = std::make_shared<UITextField>();
    field->setPlaceholder("New item");
    field->setFont(UIFont::systemFontOfSize(17));
    auto table = std::make_shared<UITableView>();
    table->setRowHeight(48);
    // The identifier must match the one the items controller dequeues its cells with.
    table->registerCellPrototype("itemsCell", UITableViewCellStyle::defaultStyle);
    top.bar->addSubview(backButton);
    top.bar->addSubview(shareButton);
    for (auto& view : std::vector<std::shared_ptr<UIView>>{nameLabel, field, table})
        root->addSubview(view);

    UIStoryboard::connectOutlet(controller, "setListNameLabel:", nameLabel);
    UIStoryboard::connectOutlet(controller, "setItemTextField:", field);
    UIStoryboard::connectOutlet(controller, "setItemsTableView:", table);
    UIStoryboard::connectAction(*backButton, controller, "goBackAction:");
    UIStoryboard::connectAction(*shareButton, controller, "shareThisAction:");
    // The items controller's viewDidLoad sets up the text field but not the table, so the table's
    // tie to the controller is made here.
    UIStoryboard::connectTable(*table, controller);

    root->setLayoutHandler([top, backButton, shareButton, nameLabel, field, table](UIView& view) {
        const CGRect b = view.bounds();
        const double w = b.size.width;
        top.layOut(w);
        backButton->setFrame(CGRectMake(kMargin - 8, kStatusBar, 90, kBar));
        shareButton->setFrame(CGRectMake(w - kMargin - 70 + 8, kStatusBar, 70, kBar));
        // Running top edge, starting at 44 + 44 + 1 + 12 = 101. The name fills 101 to 141, the
        // field 151 to 191, and the table starts at 203, with 641 points left of 844.
        double y = kStatusBar + kBar + 1 + 12;
        nameLabel->setFrame(CGRectMake(kMargin, y, w - 2 * kMargin, 40));
        y += 40 + 10;
        field->setFrame(CGRectMake(kMargin, y, w - 2 * kMargin, 40));
        y += 40 + 12;
        table->setFrame(CGRectMake(0, y, w, b.size.height - y));
    });
    return root;
}

// The value is not read; initialising it runs the lambda, which registers the storyboard during
// static initialisation.
const bool registered = [] {
    UIStoryboard::registerStoryboard("Main", [] {
        UIStoryboardDefinition board;
        board.initialScene = "lists";
        // The class is given by name, so the string must be spelled as in that class's ClassTable
        // registration.
        board.scenes.push_back({"lists", "Larderly.ViewController", &buildListsScene});
        board.scenes.push_back({"items", "Larderly.ItemsViewController", &buildItemsScene});
        // The identifier, then the source and destination scenes, which must be names pushed
        // above.
        board.segues.push_back({"toItemsSegue_id", "lists", "items"});
        return board;
    });
    return true;
}();

}  // namespace
