#pragma once

#include <QFileInfo>
#include <QString>
#include <QtTest>

#include "common/TestSupport.h"
#include "imaging/PictureIO.h"

// What a test program needs before its cases can run, said once for every program that needs
// it: the JPEG codec (the example photos are JPEG files) and the built quillomar-batch.

// The quillomar-batch that this build tree made.
inline QString BatchProgram() { return BinaryDir() + QStringLiteral("/src/app/quillomar-batch"); }

// In initTestCase (or a case of its own): skips when this build cannot read JPEG files.
#define SKIP_WITHOUT_JPEG()                                                                      \
  do {                                                                                           \
    if (!CanReadExtension(QStringLiteral(".jpg"))) QSKIP("the JPEG codec is not in this build"); \
  } while (false)

// In initTestCase: fails the program, naming the target to build, when quillomar-batch has not
// been built (a build of the test's own target builds it too: tests/CMakeLists.txt makes the
// programs that run it depend on it).
#define REQUIRE_BATCH_PROGRAM()                                                     \
  do {                                                                              \
    if (!QFileInfo(BatchProgram()).isExecutable())                                  \
      QFAIL(qPrintable(QStringLiteral("build the quillomar-batch target first: ") + \
                       BatchProgram()));                                            \
  } while (false)
