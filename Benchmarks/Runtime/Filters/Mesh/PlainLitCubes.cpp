// The lit cubes scene of Tools/bench/lit-cubes-vs-godot.sh drawn by plain OpenGL, as the
// yardstick for the player (the scene: PlainLitCubesScene.h). Argument "pixel" is accepted
// for the same command line as the player but changes nothing: plain fixed function
// lights at the vertices. After a 1 s warm-up it counts the frames of 5 s and prints
// "frames_per_second <value>".

#include "PlainLitCubesScene.h"

int main(int, char**)
{
    PlainWindow window;
    if (!window.IsOpen())
        return 1;
    PlainLitCubes cubes;
    cubes.SetUpState();
    PlainFrameCounter counter;
    for (bool running = true; running;)
    {
        if (PlainQuitRequested())
            break;
        cubes.Draw();
        SDL_GL_SwapWindow(window.window);
        running = counter.FrameDone();
    }
    return 0;
}
