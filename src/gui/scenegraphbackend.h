#pragma once

// Chooses how Qt Quick draws before the first window exists. Qt Quick draws
// with OpenGL unless told otherwise, and ends the process when the first
// window cannot get an OpenGL context (the offscreen platform without a
// display, a box without GL drivers). Where no context can be made, the
// software renderer draws instead, so the program (and its command-line test
// run) works there too. A renderer chosen in the environment
// (QT_QUICK_BACKEND) or by the program is kept. Call it once the GUI
// application exists; it returns whether the software renderer was chosen.
bool chooseSceneGraphBackend();
