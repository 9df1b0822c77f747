#include "app/run_sequence.h"
#include "base/system_library.h"
#include "changes/platform.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    // Before anything can load a library by name.
    RestrictLibrarySearchToSystemFolder();
    SystemPlatform platform;
    StartupArguments arguments;
    arguments.commandLine = GetCommandLineW();
    arguments.instance = instance;
    arguments.modulePath = OwnModulePath();
    return RunApplication(arguments, platform);
}
