// The process entry: hands the process to the application loop with AppDelegate as the
// application's delegate.

#include <typeindex>

#include "AppDelegate.h"
#include "platform/uikit/UIKit.h"

namespace CommandLine {
// The process's command-line arguments, as recorded at entry.
int argc = 0;
char** unsafeArgv = nullptr;
}  // namespace CommandLine

int main(int argc, char* argv[]) {
    CommandLine::argc = argc;
    CommandLine::unsafeArgv = argv;
    const ObjCClass* delegateClass =
        ObjCRegistry::shared().classOfType(std::type_index(typeid(AppDelegate)));
    UIApplicationMain(argc, argv, std::nullopt, NSStringFromClass(*delegateClass));
    return 0;
}
