// Shows the crash message: CrashNotifier <title> <message>. Started by the crash handler
// of a crashed player, which waits for the box to be closed before it ends.

#include <SDL.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s <title> <message>\n", argc > 0 ? argv[0] : "CrashNotifier");
        return 2;
    }
    // No owner window and only an OK button; SDL needs no initialisation for this.
    if (SDL_ShowSimpleMessageBox(0, argv[1], argv[2], nullptr) == 0)
        return 0;
    // Whoever reads the output log still learns where the report is.
    std::fprintf(stderr, "%s\n%s\n", argv[1], argv[2]);
    return 1;
}
