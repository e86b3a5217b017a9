#ifndef TOLVEX_SHADER_H
#define TOLVEX_SHADER_H

#include <string>

#include <GL/glew.h>

// Warnings printed by warnUniformNotFound in this run; at most 10.
extern int uniformWarningCount;

// The whole file, bytes unchanged. A file that cannot be opened ends the
// program with exit status 1 after "Unable to open file PATH" on standard error.
std::string readTextFile(const char *path);

// Prints the info log of a shader or program object to standard output.
void printInfoLog(GLhandleARB object);

// Reads, compiles and links a vertex and a fragment shader, printing progress
// and the logs; the program handle comes back whatever the logs say.
GLhandleARB loadShaders(const char *vertexPath, const char *fragmentPath);

void warnUniformNotFound(const char *name);

// Set a uniform of the program in use; the program only serves to look up the
// name, which earns a warning when the program has no such uniform.
void setUniform1i(GLhandleARB program, const char *name, GLint value);
void setUniform1f(GLhandleARB program, const char *name, GLfloat value);
void setUniform1fv(GLhandleARB program, const char *name, const GLfloat *values, GLsizei count);
void setUniform3fv(GLhandleARB program, const char *name, const GLfloat *values);
void setUniformMatrix4fv(GLhandleARB program, const char *name, const GLfloat *matrix);

#endif
