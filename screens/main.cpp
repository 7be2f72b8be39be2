// The process entry: hands the process to the application loop with AppDelegate as the
// application's delegate.

#include <cstdio>
#include <cstdlib>
#include <typeindex>

#include "platform/uikit/UIKit.h"
#include "screens/AppDelegate.h"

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
    if (!delegateClass) {
        // Only a build that left the delegate's registration out gets here.
        std::fputs("larderly: the application delegate is not registered with the object "
                   "runtime\n",
                   stderr);
        return EXIT_FAILURE;
    }
    UIApplicationMain(argc, argv, std::nullopt, NSStringFromClass(*delegateClass));
    return 0;
}
