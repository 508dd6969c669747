/*
 * Checks that the readers of one format refuse or survive bad input. RefusalProblem sends bytes
 * that are no valid file through four kinds of read: the codec's full read, its header read,
 * content detection from memory and from a temporary file, and ReadHeaderFacts.
 * DamagedCopiesProblem builds cut and overwritten copies of a valid file and sends each through
 * the codec and ReadPictureFromMemory. Both run their reads inside StderrOf and take PictureError
 * as a proper refusal. Any other std::exception counts as a problem, and only the first problem is
 * reported, or what was printed when nothing else went wrong.
 */
#include "common/HostileFiles.h"

#include <QTemporaryDir>
#include <exception>
#include <functional>
#include <random>

#include "common/TestSupport.h"
#include "imaging/CodecRegistry.h"
#include "imaging/PictureError.h"
#include "imaging/PictureIO.h"

namespace {

// A picture as every reader must give it.
QString PictureProblem(const Picture& picture) {
  // A reader refuses by throwing PictureError, so a null result that came back without one is a
  // failure.
  if (picture.IsNull()) return QStringLiteral("a null picture without an error");
  if (picture.Image.format() != QImage::Format_BGR888)
    return QStringLiteral("not a BGR888 picture");
  if (picture.HasAlpha() && picture.Alpha.size() != picture.Image.size())
    return QStringLiteral("an alpha plane of another size");
  return {};
}

QString Unexpected(const char* where, const std::exception& e) {
  return QStringLiteral("%1: unexpected exception %2")
      .arg(QLatin1String(where), QString::fromLocal8Bit(e.what()));
}

}  // namespace

QString RefusalProblem(const QByteArray& bytes, const QString& ext, bool headerMayRead) {
  const Codec* codec = CodecRegistry::Instance().ForExtension(ext);
  if (!codec) return QStringLiteral("no codec reads .%1").arg(ext);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("hostile.") + ext);
  if (!WriteFile(path, bytes)) return QStringLiteral("cannot write %1").arg(path);

  QString problem;
  // Keeps only the first text, so the report names the earliest failure.
  const auto note = [&problem](const QString& text) {
    if (problem.isEmpty()) problem = text;
  };
  const QByteArray printed = StderrOf([&] {
    try {
      // Reaching this line means the read succeeded on bytes it had to refuse, which is itself the
      // failure.
      codec->Read(View(bytes), {});
      note(QStringLiteral("the codec read the bytes"));
    } catch (const PictureError&) {
    } catch (const std::exception& e) {
      note(Unexpected("codec read", e));
    }
    try {
      const HeaderFacts facts = codec->ReadHeader(View(bytes));
      if (!headerMayRead) note(QStringLiteral("the codec read the header"));
      // Even where the header may be read, the facts it gives must carry positive dimensions.
      if (facts.Width <= 0 || facts.Height <= 0)
        note(QStringLiteral("header facts without dimensions"));
    } catch (const PictureError&) {
    } catch (const std::exception& e) {
      note(Unexpected("codec header", e));
    }
    // Content detection may find another format in the bytes; never this one.
    const auto byContent = [&](const char* where, const std::function<Picture()>& read) {
      try {
        const Picture picture = read();
        // A result of the codec's own file type means content detection took the bytes for this
        // format. A result of another type must still be a well-formed picture.
        if (picture.Params.FileType == codec->FileType())
          note(QStringLiteral("%1 read the bytes").arg(QLatin1String(where)));
        else if (const QString p = PictureProblem(picture); !p.isEmpty())
          note(QStringLiteral("%1: %2").arg(QLatin1String(where), p));
      } catch (const PictureError&) {
      } catch (const std::exception& e) {
        note(Unexpected(where, e));
      }
    };
    byContent("ReadPictureFromMemory", [&] { return ReadPictureFromMemory(View(bytes), ext); });
    byContent("ReadPicture", [&] { return ReadPicture(path); });
    const HeaderFacts facts = ReadHeaderFacts(path);
    // File type 0 means no format was recognised, so dimensions beside it contradict each other.
    if (facts.FileType == 0 && facts.Width != 0)
      note(QStringLiteral("ReadHeaderFacts: code 0 with dimensions"));
    if (facts.FileType == codec->FileType() && !headerMayRead)
      note(QStringLiteral("ReadHeaderFacts gave the format's facts"));
  });
  // Text on standard error is noted last, so it is reported only when no read failed.
  if (!printed.isEmpty()) note(QStringLiteral("printed: ") + QString::fromLocal8Bit(printed));
  return problem;
}

QString DamagedCopiesProblem(const QByteArray& valid, const QString& ext, int rounds,
                             std::uint32_t seed, int keep, int* refusals) {
  const Codec* codec = CodecRegistry::Instance().ForExtension(ext);
  if (!codec) return QStringLiteral("no codec reads .%1").arg(ext);
  // At least one byte past keep must exist: the damage loop draws offsets below size minus keep,
  // and below(0) would take a remainder by zero.
  if (valid.size() <= keep) return QStringLiteral("the valid file is too short");
  // Cut at every length up to 64 bytes and at 31 lengths spread over the file, then rounds
  // copies with one to eight bytes overwritten.
  QList<QByteArray> copies;
  for (qsizetype n = keep; n < std::min<qsizetype>(64, valid.size()); ++n) copies << valid.left(n);
  // Evenly spread cuts: with keep 0 and a 1000-byte file, k = 1, 2 and 31 give lengths 31, 62 and
  // 968.
  for (int k = 1; k < 32; ++k) copies << valid.left(keep + (valid.size() - keep) * k / 32);
  // A fixed seed gives the same damaged copies on every run.
  std::mt19937 random(seed);
  // Gives a value in [0, n); n must be positive.
  const auto below = [&random](qsizetype n) { return qsizetype(random() % quint32(n)); };
  for (int round = 0; round < rounds; ++round) {
    QByteArray damaged = valid;
    // One to eight overwrites per copy, each at an offset at or past keep; one offset may be hit
    // more than once.
    for (int changes = 1 + int(below(8)); changes > 0; --changes) {
      const qsizetype at = keep + below(damaged.size() - keep);
      const quint32 kind = random() % 3;
      // Each change writes 0xFF, 0 or a random byte, chosen by a remainder of 3.
      damaged[at] = kind == 0 ? char(0xFF) : kind == 1 ? char(0) : char(random());
    }
    copies << damaged;
  }

  int refused = 0;
  QString problem;
  const QByteArray printed = StderrOf([&] {
    // Stops at the first copy that gives a problem. i then identifies that copy, as in "copy 70
    // (1000 of 1000 bytes): not a BGR888 picture".
    for (qsizetype i = 0; i < copies.size() && problem.isEmpty(); ++i) {
      const QByteArray& damaged = copies[i];
      const auto fail = [&](const QString& what) {
        problem = QStringLiteral("copy %1 (%2 of %3 bytes): %4")
                      .arg(i)
                      .arg(damaged.size())
                      .arg(valid.size())
                      .arg(what);
      };
      try {
        const QString p = PictureProblem(codec->Read(View(damaged), {}));
        if (!p.isEmpty()) fail(p);
      } catch (const PictureError&) {
        // Only refusals of the codec's full read are counted.
        ++refused;
      } catch (const std::exception& e) {
        fail(Unexpected("codec read", e));
      }
      try {
        codec->ReadHeader(View(damaged));
      } catch (const PictureError&) {
      } catch (const std::exception& e) {
        fail(Unexpected("codec header", e));
      }
      ReadHeaderFactsFromMemory(View(damaged), ext);  // never throws
      try {
        const QString p = PictureProblem(ReadPictureFromMemory(View(damaged), ext));
        if (!p.isEmpty()) fail(p);
      } catch (const PictureError&) {
      } catch (const std::exception& e) {
        fail(Unexpected("ReadPictureFromMemory", e));
      }
    }
  });
  if (problem.isEmpty() && !printed.isEmpty())
    problem = QStringLiteral("printed: ") + QString::fromLocal8Bit(printed);
  if (refusals) *refusals = refused;
  return problem;
}
