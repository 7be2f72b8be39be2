/*
 * Builds view controllers from storyboards that are defined in code. registerStoryboard() stores a
 * maker function under a name; storyboardWithName() runs it, and the resulting storyboard finds a
 * scene by identifier, looks up its controller class by name and creates the controller through
 * "initWithCoder:". Further helpers connect a controller to its outlets, buttons and tables.
 * Failed lookups give null or false instead of throwing, so callers have to check the result.
 */
#include "UIStoryboard.h"

#include <QDebug>
#include <map>
#include <stdexcept>

namespace {

// A static inside the function exists from its first use, so registrations during static
// initialisation work in whatever order they run.
std::map<std::string, std::function<UIStoryboardDefinition()>, std::less<>>& registry() {
    static std::map<std::string, std::function<UIStoryboardDefinition()>, std::less<>> storyboards;
    return storyboards;
}

// The coder a storyboard hands to "initWithCoder:": scenes built in code carry no
// archived values.
class SceneCoder : public NSCoder {
  public:
    void encodeObjectForKey(const id&, const std::string&) override {}
    id decodeObjectForKey(const std::string&) override { return nullptr; }
};

}  // namespace

UIStoryboardSegue::UIStoryboardSegue(std::optional<std::string> identifier,
                                     std::shared_ptr<UIViewController> source,
                                     std::shared_ptr<UIViewController> destination)
    : identifier_(std::move(identifier)),
      source_(std::move(source)),
      destination_(std::move(destination)) {}

void UIStoryboardSegue::perform() {
    if (source_ && destination_) source_->presentViewController(destination_, true, nullptr);
}

void UIStoryboard::registerStoryboard(std::string name,
                                      std::function<UIStoryboardDefinition()> make) {
    registry()[std::move(name)] = std::move(make);
}

std::shared_ptr<UIStoryboard> UIStoryboard::storyboardWithName(const std::string& name, NSBundle*) {
    auto it = registry().find(name);
    // An unknown name and an empty maker both give null; calling an empty std::function would
    // throw. The maker runs at each call, so two calls give two separate storyboards.
    if (it == registry().end() || !it->second) return nullptr;
    return std::make_shared<UIStoryboard>(name, it->second());
}

UIStoryboard::UIStoryboard(std::string name, UIStoryboardDefinition definition)
    : name_(std::move(name)), definition_(std::move(definition)) {}

std::shared_ptr<UIViewController> UIStoryboard::instantiateInitialViewController() {
    return instantiateViewControllerWithIdentifier(definition_.initialScene);
}

std::shared_ptr<UIViewController> UIStoryboard::instantiateViewControllerWithIdentifier(
    const std::string& identifier) {
    const UIStoryboardScene* scene = sceneNamed(identifier);
    if (!scene) {
        qWarning("UIStoryboard %s: no scene \"%s\"", name_.c_str(), identifier.c_str());
        return nullptr;
    }
    const ObjCClass* cls = NSClassFromString(scene->controllerClassName);
    if (!cls || !cls->classMethod("initWithCoder:")) {
        qWarning("UIStoryboard %s: no class \"%s\" made by initWithCoder:", name_.c_str(),
                 scene->controllerClassName.c_str());
        return nullptr;
    }
    SceneCoder coder;
    std::shared_ptr<UIViewController> controller;
    try {
        // The cast matters: std::any matches exact types, so a SceneCoder* could not be read as an
        // NSCoder*. The coder lives in this stack frame, so a controller must not keep the
        // pointer.
        const std::any made =
            cls->sendClass("initWithCoder:", {std::any(static_cast<NSCoder*>(&coder))});
        // The pointer form gives null instead of throwing, so a result of another type leaves
        // `controller` null.
        if (const id* object = std::any_cast<id>(&made))
            controller = std::dynamic_pointer_cast<UIViewController>(*object);
    } catch (const std::bad_any_cast&) {
        qWarning("UIStoryboard %s: %s's initWithCoder: takes another argument", name_.c_str(),
                 scene->controllerClassName.c_str());
    }
    if (!controller) return nullptr;
    // Set after the initialiser has returned, so "initWithCoder:" cannot rely on either field.
    // weak_from_this() needs a storyboard owned by a shared_ptr, as storyboardWithName() makes it.
    controller->storyboard_ = std::static_pointer_cast<UIStoryboard>(weak_from_this().lock());
    controller->sceneIdentifier_ = scene->identifier;
    return controller;
}

const UIStoryboardScene* UIStoryboard::sceneNamed(const std::string& identifier) const {
    // The first match wins. The pointer leads into definition_, so it must not outlive the
    // storyboard.
    for (const auto& scene : definition_.scenes)
        if (scene.identifier == identifier) return &scene;
    return nullptr;
}

const UIStoryboardSegueDefinition* UIStoryboard::segueNamed(const std::string& sourceScene,
                                                            const std::string& identifier) const {
    // Both must match, so two scenes can use the same segue identifier.
    for (const auto& segue : definition_.segues)
        if (segue.sourceScene == sourceScene && segue.identifier == identifier) return &segue;
    return nullptr;
}

bool UIStoryboard::sendSetter(UIViewController& controller, const std::string& setter,
                              std::any value) {
    if (!controller.objcClass().respondsToSelector(setter)) {
        qWarning("UIStoryboard: %s has no outlet setter %s", controller.objcClass().name().c_str(),
                 setter.c_str());
        return false;
    }
    try {
        // The value must hold exactly the type the setter reads; a pointer to a base or derived
        // view type does not match.
        ObjCClass::send(controller, setter, {std::move(value)});
        return true;
    } catch (const std::bad_any_cast&) {
        qWarning("UIStoryboard: %s's %s takes another kind of view",
                 controller.objcClass().name().c_str(), setter.c_str());
        return false;
    }
}

void UIStoryboard::connectAction(UIButton& button, UIViewController& controller,
                                 std::string selector) {
    // The controller must already be owned by a shared_ptr; otherwise the weak reference is empty
    // and sendActions() skips it.
    button.addTarget(controller.weak_from_this(), std::move(selector));
}

void UIStoryboard::connectTable(UITableView& table, UIViewController& controller) {
    const id object = controller.weak_from_this().lock();
    // A controller that implements just one of the two interfaces gives null for the other.
    table.setDataSource(std::dynamic_pointer_cast<UITableViewDataSource>(object));
    table.setDelegate(std::dynamic_pointer_cast<UITableViewDelegate>(object));
}
