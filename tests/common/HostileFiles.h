#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// One way of testing every reader against bad input, shared by the codec tests. Each check
// returns an empty text when the library behaved, else what went wrong, so that a test can
// name the case in its failure (QVERIFY2(problem.isEmpty(), qPrintable(problem))).

// Bytes that are no readable picture of the format of ext: the codec of ext must refuse them
// with PictureError, from its full read and its header read alike unless headerMayRead (a
// header that is intact may give its facts while the pixels are missing). Content detection
// (ReadPictureFromMemory, and ReadPicture of the bytes saved as a file *.ext) must refuse them
// too, unless it finds them to be a file of another format. ReadHeaderFacts must give code 0
// or the format's own code, and nothing may be printed on standard error (libjxl's diagnostics
// included).
QString RefusalProblem(const QByteArray& bytes, const QString& ext, bool headerMayRead = true);

// Copies of a valid file of the format of ext, cut short at many lengths, and rounds copies with
// bytes overwritten at random (a fixed seed, so that a failure repeats): every read gives a
// Format_BGR888 picture (with an alpha plane of its size) or PictureError, the header read
// facts or PictureError, and nothing is printed. The first keep bytes are left alone, so that
// the copies still reach the codec. Run under AddressSanitizer (test.sh does) this also finds
// reads outside the data. *refusals, when given, counts the copies refused.
QString DamagedCopiesProblem(const QByteArray& valid, const QString& ext, int rounds,
                             std::uint32_t seed, int keep = 0, int* refusals = nullptr);
