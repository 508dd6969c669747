#include "app/batch/BatchTerminalHost.h"

#include <signal.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include "processing/run/BatchRun.h"
#include "processing/shares/RunReport.h"
#include "processing/work/DetailsLines.h"
#include "util/FileIdentity.h"

namespace {

volatile std::sig_atomic_t gInterrupted = 0;

// The signals that ask the program to end: Ctrl+C, and what kill, timeout, systemd and a
// closing terminal send.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void OnInterrupt(int signal) {
  if (gInterrupted) {
    // A second signal: stop at once, ended by that signal as its sender expects. Outputs are
    // written through temporary files, so no half-written picture is left under its final name.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return;
  }
  gInterrupted = 1;
}

constexpr int kBarWidth = 40;

}  // namespace

BatchTerminalHost::BatchTerminalHost(const JobSettings& settings, ReplaceMode mode, bool verbose,
                                     bool progressBar)
    : Current(settings),
      Mode(mode),
      Verbose(verbose),
      BarWanted(progressBar),
      Out(stdout),
      Err(stderr) {}

void BatchTerminalHost::InstallInterruptHandler() {
  for (const int signal : kStopSignals) {
    // A signal that the program was started ignoring (nohup, a background job) stays ignored.
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    std::signal(signal, OnInterrupt);
  }
}

void BatchTerminalHost::ClearBar() {
  if (!BarDrawn) return;
  Err << '\r' << QString(kBarWidth + 8, QLatin1Char(' ')) << '\r';
  Err.flush();
  BarDrawn = false;
}

void BatchTerminalHost::DrawBar() {
  if (!BarWanted || !BarShown) return;
  const int filled = Percent * kBarWidth / 100;
  Err << "\r[" << QString(filled, QLatin1Char('#')) << QString(kBarWidth - filled, QLatin1Char('.'))
      << "] " << QString::number(Percent).rightJustified(3) << '%';
  Err.flush();
  BarDrawn = true;
}

void BatchTerminalHost::AddDetailsLine(const QString& line) {
  ++Lines;
  if (!Verbose) return;
  ClearBar();
  Out << line << '\n';
}

void BatchTerminalHost::RepaintDetails() {
  Out.flush();
  // Details lines printed since the bar was cleared push it down: draw it again below them.
  if (!BarDrawn) DrawBar();
}

void BatchTerminalHost::SetProgress(int percent) {
  if (percent == Percent && BarDrawn) return;
  Percent = percent;
  DrawBar();
}

void BatchTerminalHost::ShowProgress() {
  BarShown = true;
  DrawBar();
}

void BatchTerminalHost::HideProgress() {
  Out.flush();
  ClearBar();
  BarShown = false;
}

void BatchTerminalHost::ProcessPendingEvents() {
  Out.flush();
  QCoreApplication::processEvents();
}

bool BatchTerminalHost::InterruptRequested() { return gInterrupted != 0; }

bool BatchTerminalHost::AbortRequested() { return InterruptRequested(); }

void BatchTerminalHost::ClearAbortRequest() { gInterrupted = 0; }

ReplaceAnswer BatchTerminalHost::AskReplace(const ReplaceQuestion& question) {
  switch (Mode) {
    case ReplaceMode::All:
      return {ReplaceChoice::ReplaceAll, {}};
    case ReplaceMode::Skip:
      // The twin of the window's Skip All: every existing output is skipped with a line.
      return {ReplaceChoice::SkipAll, {}};
    case ReplaceMode::Cancel:
      return {ReplaceChoice::Cancel, {}};
    case ReplaceMode::Ask:
      break;
  }
  Out.flush();
  ClearBar();
  Err << "Confirm replace\n  Replace file: " << question.ExistingPath
      << "\n  With file:    " << question.SourcePath << '\n';
  if (question.Existing == ExistingFile::WrittenByRun)
    Err << "  The file to replace was written by this run for another picture";
  else if (question.Existing == ExistingFile::SourcePicture)
    Err << (IsSameFile(question.ExistingPath, question.SourcePath)
                ? "  The file to replace is the source picture itself"
                : "  The file to replace is another picture of this run");
  if (question.Existing != ExistingFile::Other) Err << ": only [r]eplace writes over it.\n";
  Err << "[r]eplace, replace [a]ll, [s]kip, s[k]ip all, [c]ancel, re[n]ame? ";
  Err.flush();
  std::string answer;
  ReplaceAnswer result;  // end of input answers Skip, as closing the dialog does
  if (std::getline(std::cin, answer)) {
    const QString a = QString::fromLocal8Bit(answer).trimmed().toLower();
    if (a == QStringLiteral("r"))
      result.Choice = ReplaceChoice::Replace;
    else if (a == QStringLiteral("a"))
      result.Choice = ReplaceChoice::ReplaceAll;
    else if (a == QStringLiteral("k"))
      result.Choice = ReplaceChoice::SkipAll;
    else if (a == QStringLiteral("c"))
      result.Choice = ReplaceChoice::Cancel;
    else if (a == QStringLiteral("n")) {
      Err << "New file name [" << question.NewName << "]: ";
      Err.flush();
      std::string name;
      if (std::getline(std::cin, name)) {
        result.Choice = ReplaceChoice::Rename;
        result.NewName = QString::fromLocal8Bit(name);
        if (result.NewName.trimmed().isEmpty()) result.NewName = question.NewName;
      }
    }
  }
  DrawBar();
  return result;
}

void BatchTerminalHost::ShowError(const QString& message) {
  Out.flush();
  ClearBar();
  // A run stopped by the failure of the picture just named ("Failed: ...") says its cause once:
  // the message's first line repeats it.
  if (!LastFailure.isEmpty() && message == RunStoppedMessage(LastFailure))
    Err << message.mid(LastFailure.size() + 1) << '\n';
  else
    Err << message << '\n';
  Err.flush();
}

bool BatchTerminalHost::AskYesNo(const QString& question) {
  // The command line never opens a file browser; the question is only shown with --verbose.
  if (Verbose) {
    QString text = question.trimmed();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Out << text << " No\n";
  }
  return false;
}

void BatchTerminalHost::PrintLine(const QString& line) {
  ClearBar();
  Out << line << '\n';
  Out.flush();
}

void BatchTerminalHost::PrintDamaged() {
  if (Damaged.isEmpty()) return;
  Out.flush();
  ClearBar();
  for (const QString& line : Damaged)
    Err << QStringLiteral("Damaged: ") << line
        << QStringLiteral(" (written as far as it could be read)\n");
  Err.flush();
}

void BatchTerminalHost::PictureFinished(const PictureResult& result) {
  if (Report) {
    const bool hasFile = result.What == PictureResult::Outcome::Written || result.Resumed;
    const QByteArray bytes = ReportLine(result, hasFile ? ModifiedTimeOf(result.Output) : -1);
    if (Report->write(bytes) != bytes.size() && ReportError.isEmpty())
      ReportError = Report->errorString();
  }
  if (result.What == PictureResult::Outcome::Written && !result.Damage.isEmpty())
    Damaged << result.Source + QStringLiteral(": ") + result.Damage;
  // Failures, and sources kept from a blanket answer, are said even without --verbose.
  QString text;
  if (result.What == PictureResult::Outcome::Failed) LastFailure = result.Reason;
  if (result.What == PictureResult::Outcome::Failed)
    text =
        QStringLiteral("Failed: ") + (result.Reason.contains(result.Source)
                                          ? result.Reason
                                          : result.Source + QStringLiteral(": ") + result.Reason);
  else if (result.What == PictureResult::Outcome::Skipped &&
           (result.OutputIsSource || result.OutputWrittenByRun))
    text = QStringLiteral("Skipped: ") + result.Reason +
           (result.OutputIsSource && IsSameFile(result.Output, result.Source)
                ? QStringLiteral(" (--in-place replaces it.)")
                : QString());
  // A source of several frames is said once, with its first output written.
  else if (result.What == PictureResult::Outcome::Written && result.Frames > 1 &&
           result.Index != FramesSaidFor) {
    FramesSaidFor = result.Index;
    text = QStringLiteral("Frames left out: ") + result.Source + QStringLiteral(": ") +
           FramesLeftOutText({result.Frames, false});
  }
  if (text.isEmpty()) return;
  // A picture that failed before its outputs were named fails each of them for one reason:
  // said once.
  if (text == LastText && result.Index == LastTextIndex) return;
  LastText = text;
  LastTextIndex = result.Index;
  Out.flush();
  ClearBar();
  Err << text << '\n';
  Err.flush();
  DrawBar();
}
