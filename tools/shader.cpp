/*
 * Builds GLSL programs through the ARB shader-object calls and sets their uniforms. loadShaders
 * reads each source with readTextFile, which ends the process on a file it cannot open. It then
 * compiles, attaches and links, printing each info log, and returns the handle even when a log
 * reports an error. Every setter goes through the setUniform template: it looks up the location by
 * name and then either calls its glUniform lambda or warnUniformNotFound. The uniform calls act on
 * the program currently in use, so the program given must be the one bound.
 */
#include "shader.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "GLCheck.h"
#include "platform/RegularFileOpen.h"

// Shared by all setters and never reset here, so after ten warnings any further missing names pass
// silently.
int uniformWarningCount = 0;

namespace {

const int uniformWarningLimit = 10;

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};

// The message ends without a newline.
[[noreturn]] void failToOpen(const char *path)
{
    std::fprintf(stderr, "Unable to open file %s", path);
    std::exit(1);
}

// The source string lives only inside the inner block, which is enough because glShaderSource
// copies the text. With null lengths, the text is read up to its first zero byte.
GLhandleARB compileShader(GLenum type, const char *path)
{
    GLhandleARB shader = glCreateShaderObjectARB(type);
    {
        std::string source = readTextFile(path);
        const GLcharARB *text = source.c_str();
        glShaderSourceARB(shader, 1, &text, nullptr);
    }
    glCompileShaderARB(shader);
    printInfoLog(shader);
    return shader;
}

// The steps every setter shares: checks around the look-up, then the setting
// call or the warning for a name that the program lacks.
template <typename SetCall>
void setUniform(GLhandleARB program, const char *name, SetCall set)
{
    // Under NDEBUG, assert drops the whole expression, so glGetError is not called and error flags
    // stay set.
    CHECK_GL();
    GLint location = glGetUniformLocationARB(program, name);
    CHECK_GL();
    // -1 also covers uniforms that the compiler removed as unused.
    if (location >= 0)
        set(location);
    else
        warnUniformNotFound(name);
}

}

std::string readTextFile(const char *path)
{
    std::unique_ptr<std::FILE, FileCloser> file(openRegularFile(path));
    if (!file)
        failToOpen(path);
    std::fseek(file.get(), 0, SEEK_END);
    long length = std::ftell(file.get());
    if (length < 0)  // a stream without a length
        failToOpen(path);
    std::fseek(file.get(), 0, SEEK_SET);
    std::string text(static_cast<size_t>(length), '\0');
    // Shrinks the string to what fread actually returned, so a short read leaves no trailing zero
    // bytes.
    text.resize(std::fread(text.data(), 1, text.size(), file.get()));
    return text;
}

void printInfoLog(GLhandleARB object)
{
    GLint length = 0;
    glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    if (length <= 0)
        return;
    // The reported length includes the terminating zero, so printf can print the buffer as a
    // string.
    std::vector<GLcharARB> log(static_cast<size_t>(length));
    glGetInfoLogARB(object, length, nullptr, log.data());
    std::printf("%s\n", log.data());
}

GLhandleARB loadShaders(const char *vertexPath, const char *fragmentPath)
{
    std::printf("loading vertex shader: %s\n", vertexPath);
    GLhandleARB vertexShader = compileShader(GL_VERTEX_SHADER_ARB, vertexPath);
    std::printf("   ... done\n");
    std::printf("loading fragment shader: %s\n", fragmentPath);
    GLhandleARB fragmentShader = compileShader(GL_FRAGMENT_SHADER_ARB, fragmentPath);
    std::printf("   ... done\n");
    std::printf("linking shader program...\n");
    GLhandleARB program = glCreateProgramObjectARB();
    glAttachObjectARB(program, vertexShader);
    glAttachObjectARB(program, fragmentShader);
    glLinkProgramARB(program);
    printInfoLog(program);
    std::printf("   ... done\n");
    return program;
}

void warnUniformNotFound(const char *name)
{
    if (uniformWarningCount >= uniformWarningLimit)
        return;
    std::printf("Warning: shader variable >%s< not found.\n", name);
    ++uniformWarningCount;
}

void setUniform1i(GLhandleARB program, const char *name, GLint value)
{
    setUniform(program, name, [value](GLint location) { glUniform1iARB(location, value); });
}

void setUniform1f(GLhandleARB program, const char *name, GLfloat value)
{
    setUniform(program, name, [value](GLint location) { glUniform1fARB(location, value); });
}

void setUniform1fv(GLhandleARB program, const char *name, const GLfloat *values, GLsizei count)
{
    // Unlike the other setters, this one also checks errors raised by the set call itself, such as
    // a count the uniform does not take.
    setUniform(program, name, [values, count](GLint location) { glUniform1fvARB(location, count, values); });
    CHECK_GL();
}

void setUniform3fv(GLhandleARB program, const char *name, const GLfloat *values)
{
    setUniform(program, name, [values](GLint location) { glUniform3fvARB(location, 1, values); });
}

void setUniformMatrix4fv(GLhandleARB program, const char *name, const GLfloat *matrix)
{
    setUniform(program, name, [matrix](GLint location) { glUniformMatrix4fvARB(location, 1, GL_FALSE, matrix); });
}
