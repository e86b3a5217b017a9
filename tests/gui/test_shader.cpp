/*
 * Checks loadShaders and the uniform setters against a live OpenGL context. Each test gets a fresh
 * 64 x 64 window and temporary folder; load captures what loadShaders prints into out and expects
 * nothing on standard error. Successful loads are judged by link status, attached shaders and the
 * pixels the map shaders draw. The failing paths, a missing file, a named pipe and a pending
 * OpenGL error, end the process, so they run as death tests in child processes. The setters are
 * checked by reading the uniforms back, and their warnings by the capped count in
 * uniformWarningCount.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "GlTestWindow.h"
#include "NamedPipes.h"
#include "TestFiles.h"
#include "shader.h"

namespace {

// The paths are literal concatenations fixed at build time, so the tests read the map shaders of
// the source tree itself.
const std::string mapVertexShader = TOLVEX_SOURCE_DIR "/shader/Fltk13WorldMap.vertex";
const std::string mapFragmentShader = TOLVEX_SOURCE_DIR "/shader/Fltk13WorldMap.fragment";

// Every uniform kind that the setters reach, each used so that it stays active.
const char *uniformsVertexShader = R"(#version 120
uniform mat4 turn;
uniform vec3 offset;
uniform float scale[2];
void main() { gl_Position = turn * gl_Vertex * scale[0] * scale[1] + vec4(offset, 0.0); }
)";
const char *uniformsFragmentShader = R"(#version 120
uniform int level;
uniform float shade;
void main() { gl_FragColor = vec4(shade, float(level), 0.0, 1.0); }
)";

// Expected standard output of a load with no driver messages: each of the three steps is
// announced, then followed by "   ... done".
std::string progressLines(const std::string &vertexPath, const std::string &fragmentPath)
{
    return "loading vertex shader: " + vertexPath + "\n   ... done\nloading fragment shader: " + fragmentPath +
           "\n   ... done\nlinking shader program...\n   ... done\n";
}

// Starting at -1 lets a query that writes nothing be told apart from the 0 or 1 a status query
// gives.
GLint parameter(GLhandleARB object, GLenum name)
{
    GLint value = -1;
    glGetObjectParameterivARB(object, name, &value);
    return value;
}

class ShaderTest : public testing::Test {
protected:
    // The capture covers loadShaders alone. The handle is returned even when linking failed, so
    // tests can still inspect a broken program.
    GLhandleARB load(const std::string &vertexPath, const std::string &fragmentPath)
    {
        OutputCapture capture;
        GLhandleARB program = loadShaders(vertexPath.c_str(), fragmentPath.c_str());
        capture.stop();
        out = capture.out();
        EXPECT_EQ("", capture.err());
        return program;
    }

    // The names are fixed, so a second call in one test overwrites the first sources.
    GLhandleARB loadSources(const char *vertexSource, const char *fragmentSource)
    {
        writeTextFile(folder / "test.vertex", vertexSource);
        writeTextFile(folder / "test.fragment", fragmentSource);
        return load(folder / "test.vertex", folder / "test.fragment");
    }

    // The readPixel coordinates in the drawing test refer to this 64 x 64 size: x from 32 to 64 is
    // the right half.
    GlTestWindow window{64, 64};
    TempFolder folder;
    std::string out;
};

// A 2 x 2 texture: red, green in the lower row, blue, white in the upper.
void bindQuadrantTexture()
{
    const unsigned char texels[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Each texture row is 2 texels of 3 bytes, 6 bytes, which is not a multiple of the default
    // alignment of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
    // Nearest filtering keeps each quadrant one solid colour instead of blending neighbouring
    // texels at the sampled points.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Restores the default alignment so that later uploads in the same context read their rows as
    // usual.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

}

TEST_F(ShaderTest, validFilesPrintTheProgressLinesInOrderAndLink)
{
    GLhandleARB program = load(mapVertexShader, mapFragmentShader);
    EXPECT_EQ(progressLines(mapVertexShader, mapFragmentShader), out);
    EXPECT_EQ(1, parameter(program, GL_OBJECT_LINK_STATUS_ARB));
    GLsizei attached = 0;
    GLhandleARB shaders[2] = {0, 0};
    // At most two handles are asked for; a count of 2 shows both shaders stayed attached after
    // linking.
    glGetAttachedObjectsARB(program, 2, &attached, shaders);
    EXPECT_EQ(2, attached);
}

// The view gives the tiles as fixed-function state: the matrices, vertex
// positions, texture coordinates on unit 0, white as the current colour.
TEST_F(ShaderTest, theMapShadersDrawTheBoundTextureUnderTheFixedFunctionMatrices)
{
    GLhandleARB program = load(mapVertexShader, mapFragmentShader);
    bindQuadrantTexture();
    glEnable(GL_TEXTURE_2D);
    glUseProgram(program);
    // The quad spans x from -0.5 to 0.5, and the shift moves it to 0 to 1, which is window x 32 to
    // 64.
    glTranslatef(0.5f, 0, 0);  // the quad spans x from 0 to 1 on screen
    drawTexturedQuad(-0.5f, -1, 0.5f, 1);
    glUseProgram(0);
    EXPECT_EQ(GLenum{GL_NO_ERROR}, glGetError());

    // x 16 lies in the left half, which the quad does not cover, so the pixel keeps the black
    // background.
    EXPECT_EQ((Rgba{0, 0, 0, 255}), readPixel(16, 16));
    // x 40 falls in window x 32 to 48, the left texel column, and y 16 falls in the lower half, so
    // the pixel is red; x 56 gives the right column, green.
    EXPECT_EQ((Rgba{255, 0, 0, 255}), readPixel(40, 16));
    EXPECT_EQ((Rgba{0, 255, 0, 255}), readPixel(56, 16));
    // y 48 falls in the upper half, which holds the blue and white texels.
    EXPECT_EQ((Rgba{0, 0, 255, 255}), readPixel(40, 48));
    EXPECT_EQ((Rgba{255, 255, 255, 255}), readPixel(56, 48));
}

TEST_F(ShaderTest, anEmptySourceIsHandedOverAsAnEmptyStringAndTheProgramStillReturned)
{
    writeTextFile(folder / "empty.vertex", "");
    GLhandleARB program = load(folder / "empty.vertex", mapFragmentShader);
    ASSERT_NE(0u, program);
    GLsizei attached = 0;
    GLhandleARB shaders[2] = {0, 0};
    glGetAttachedObjectsARB(program, 2, &attached, shaders);
    ASSERT_EQ(2, attached);
    // The source length counts the terminating null, so an empty file gives 1; some drivers report
    // 0.
    EXPECT_LE(parameter(shaders[0], GL_OBJECT_SHADER_SOURCE_LENGTH_ARB), 1);
    // An empty vertex shader cannot compile, so the program fails to link but is still returned.
    EXPECT_EQ(0, parameter(program, GL_OBJECT_LINK_STATUS_ARB));
    // The driver's compile and link logs stand between the progress lines.
    EXPECT_EQ(0u, out.find("loading vertex shader: " + folder / "empty.vertex" + "\n"));
    size_t fragment = out.find("   ... done\nloading fragment shader: " + mapFragmentShader + "\n");
    // Searching from the fragment position checks that the linking line comes after it.
    size_t linking = out.find("   ... done\nlinking shader program...\n", fragment);
    EXPECT_NE(std::string::npos, fragment);
    EXPECT_NE(std::string::npos, linking);
    // 12 is the length of "   ... done\n", 3 spaces, 8 characters and a newline, so the last done
    // line ends the output, after any driver log.
    EXPECT_EQ(out.size() - 12, out.rfind("   ... done\n"));
}

TEST_F(ShaderTest, aMissingVertexFileEndsTheProgramBeforeTheFragmentFileIsTried)
{
    // The child process runs this test again from its start: the paths must
    // be the same there.
    const std::string missing = TOLVEX_BINARY_DIR "/no-such-folder/missing.vertex";
    const std::string childOutput = TOLVEX_BINARY_DIR "/missing-vertex-shader.out";
    // Removing the old file means the comparison reads only what this child wrote.
    std::remove(childOutput.c_str());
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The child's standard output goes to a file, since the death test matches standard error
    // alone; the regex demands that the message be all of it.
    EXPECT_EXIT(
        {
            std::freopen(childOutput.c_str(), "w", stdout);
            loadShaders(missing.c_str(), (folder / "missing.fragment").c_str());
        },
        testing::ExitedWithCode(1), "^Unable to open file " + missing + "$");
    // Only the vertex line appears: the process ended before the fragment file was announced.
    EXPECT_EQ("loading vertex shader: " + missing + "\n", fileContent(childOutput));
    std::remove(childOutput.c_str());
}

TEST_F(ShaderTest, aNamedPipeIsASourceThatDoesNotOpen)
{
    // The child process runs this test again from its start and makes the
    // pipe anew at the same path.
    const std::string pipe = TOLVEX_BINARY_DIR "/shader-source.pipe";
    // The path may be left over from an earlier run.
    std::remove(pipe.c_str());
    makeNamedPipe(pipe);
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_TRUE(endsWithoutWaitingForPipes({pipe}, [&] {
        EXPECT_EXIT(readTextFile(pipe.c_str()), testing::ExitedWithCode(1), "^Unable to open file " + pipe + "$");
    }));
    std::remove(pipe.c_str());
}

TEST_F(ShaderTest, readTextFileKeepsEveryByte)
{
    // The length is given because the literal's embedded null would otherwise end the string after
    // 10 characters; 17 keeps every byte.
    const std::string bytes("line\r\nnext\0after\n", 17);
    writeTextFile(folder / "bytes.txt", bytes);
    EXPECT_EQ(bytes, readTextFile((folder / "bytes.txt").c_str()));
    writeTextFile(folder / "empty.txt", "");
    EXPECT_EQ("", readTextFile((folder / "empty.txt").c_str()));
}

TEST_F(ShaderTest, theSettersSetTheUniformsOfTheProgramInUse)
{
    GLhandleARB program = loadSources(uniformsVertexShader, uniformsFragmentShader);
    ASSERT_EQ(1, parameter(program, GL_OBJECT_LINK_STATUS_ARB)) << out;
    // The setters act on the program in use, so it must be made current before they are called.
    glUseProgramObjectARB(program);
    const GLfloat matrix[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const GLfloat offset[3] = {0.5f, -1, 2};
    const GLfloat scale[2] = {3, 4};
    // Every uniform exists in the shaders, so no warning may be printed.
    OutputCapture capture;
    setUniform1i(program, "level", 7);
    setUniform1f(program, "shade", 0.25f);
    setUniform1fv(program, "scale", scale, 2);
    setUniform3fv(program, "offset", offset);
    setUniformMatrix4fv(program, "turn", matrix);
    capture.stop();
    EXPECT_EQ("", capture.out());

    GLint level = 0;
    glGetUniformivARB(program, glGetUniformLocationARB(program, "level"), &level);
    EXPECT_EQ(7, level);
    GLfloat values[16] = {};
    glGetUniformfvARB(program, glGetUniformLocationARB(program, "shade"), values);
    EXPECT_EQ(0.25f, values[0]);
    // Reading the second element shows that the count of 2 reached past the first element.
    glGetUniformfvARB(program, glGetUniformLocationARB(program, "scale[1]"), values);
    EXPECT_EQ(4.0f, values[0]);
    glGetUniformfvARB(program, glGetUniformLocationARB(program, "offset"), values);
    // Comparing vectors makes a failure print all the values at once.
    EXPECT_EQ(std::vector<GLfloat>(offset, offset + 3), std::vector<GLfloat>(values, values + 3));
    glGetUniformfvARB(program, glGetUniformLocationARB(program, "turn"), values);
    // The matrix reads back in the order it was given, so the setter does not transpose it.
    EXPECT_EQ(std::vector<GLfloat>(matrix, matrix + 16), std::vector<GLfloat>(values, values + 16));
    glUseProgramObjectARB(0);
}

TEST_F(ShaderTest, theFirstTenMissingUniformsOfTheRunAreReportedAndNoMore)
{
    GLhandleARB program = load(mapVertexShader, mapFragmentShader);
    glUseProgramObjectARB(program);
    const GLfloat values[16] = {};
    // The counter is shared by the whole run, so it is reset here for the cap of ten to start
    // fresh.
    uniformWarningCount = 0;
    OutputCapture capture;
    // Two rounds of five missing names give ten warnings; the same names warn again, so warnings
    // are not deduplicated by name.
    for (int round = 0; round < 2; ++round) {
        setUniform1i(program, "i", 1);
        setUniform1f(program, "f", 1);
        setUniform1fv(program, "fv", values, 2);
        setUniform3fv(program, "v3", values);
        setUniformMatrix4fv(program, "m4", values);
    }
    // The eleventh miss exceeds the cap, so it prints nothing and leaves the count at 10.
    setUniform1f(program, "eleventh", 1);
    capture.stop();
    std::string expected;
    for (const char *name : {"i", "f", "fv", "v3", "m4", "i", "f", "fv", "v3", "m4"})
        expected += std::string("Warning: shader variable >") + name + "< not found.\n";
    EXPECT_EQ(expected, capture.out());
    EXPECT_EQ(10, uniformWarningCount);
    glUseProgramObjectARB(0);
}

TEST_F(ShaderTest, aSetterStopsTheProgramWhenAnOpenGLErrorIsPending)
{
    GLhandleARB program = load(mapVertexShader, mapFragmentShader);
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The regex expects an assertion failure reported from shader.cpp, with its line number, on
    // standard error.
    EXPECT_DEATH(
        {
            glEnable(0xFFFF);  // leaves GL_INVALID_ENUM pending
            setUniform1i(program, "tile", 0);
        },
        "shader.cpp:[0-9]+: .*Assertion");
}
