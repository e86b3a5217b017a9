#ifndef TOLVEX_GL_CHECK_H
#define TOLVEX_GL_CHECK_H

#include <cassert>

#include <GL/glew.h>

// Stops the program, naming this source file and line, when OpenGL reports an
// error. A macro so that the assertion names the caller's file and line.
#define CHECK_GL() assert(glGetError() == GL_NO_ERROR)

#endif
