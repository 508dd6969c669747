#pragma once

#include <QIODevice>
#include <QString>
#include <QTextStream>

#include "processing/run/BatchHost.h"

// How the command line answers the question about an existing output file.
enum class ReplaceMode { Ask, All, Skip, Cancel };

// The batch run on a terminal: details lines on standard output (--verbose), a progress bar on
// standard error (when it is a terminal), messages and every failed picture with its reason on
// standard error, replace questions asked on the terminal or answered by the chosen mode, one
// JSON line per picture in a report file (--report), Ctrl+C (and SIGTERM, SIGHUP) as the Abort
// button.
class BatchTerminalHost : public BatchHost {
 public:
  BatchTerminalHost(const JobSettings& settings, ReplaceMode mode, bool verbose, bool progressBar);

  // The settings as the run left them (StartNo advanced, the filter selected).
  const JobSettings& Job() const { return Current; }

  // Writes one JSON line per picture to report (owned by the caller, kept open for the run),
  // as RunReport.h describes.
  void SetReport(QIODevice* report) { Report = report; }
  // Why a line could not be written to the report (the first such reason); empty while every
  // line was written.
  const QString& ReportFailure() const { return ReportError; }

  // Prints a line on standard output after everything the run printed there.
  void PrintLine(const QString& line);

  // Names on standard error, one line each, the pictures written from damaged files (as far as
  // they could be read), with what each lost; nothing when there were none.
  void PrintDamaged();

  // Makes Ctrl+C, SIGTERM and SIGHUP request an abort, noticed before the next picture; a
  // second one ends the program at once, by that signal.
  static void InstallInterruptHandler();
  // Whether such a signal came since the start (or the last ClearAbortRequest), for work
  // outside a run (--undo) that stops the same way.
  static bool InterruptRequested();

  JobSettings Settings() override { return Current; }
  void SetChoice(JobField field, int index) override { Current.SetInt(field, index); }
  void AdvanceStartNo() override { Current.AdvanceStartNo(); }

  void AddDetailsLine(const QString& line) override;
  int DetailsLineCount() override { return Lines; }
  void ClearDetails() override { Lines = 0; }
  void RepaintDetails() override;

  void SetProgress(int percent) override;
  void ShowProgress() override;
  void HideProgress() override;

  void ProcessPendingEvents() override;
  bool AbortRequested() override;
  void ClearAbortRequest() override;

  ReplaceAnswer AskReplace(const ReplaceQuestion& question) override;
  void HideReplace() override {}

  void ShowError(const QString& message) override;
  bool AskYesNo(const QString& question) override;
  void OpenFolder(const QString&) override {}

  void ShowWorkingPicture(const Picture&) override {}
  void ShowOutputPage() override {}
  void ShowPictureListPage() override {}
  void PictureFinished(const PictureResult& result) override;

 private:
  void ClearBar();
  void DrawBar();

  JobSettings Current;
  ReplaceMode Mode;
  bool Verbose;
  bool BarWanted;
  bool BarShown = false;
  bool BarDrawn = false;
  int Percent = 0;
  int Lines = 0;
  QIODevice* Report = nullptr;
  QString ReportError;
  QString LastFailure;  // the reason of the last picture that failed
  QString LastText;     // the last failed or skipped line said, and its picture's index
  int LastTextIndex = -1;
  QStringList Damaged;     // "source: what was lost" of each picture written from a damaged file
  int FramesSaidFor = -1;  // the list index of the last source of several frames said
  QTextStream Out;
  QTextStream Err;
};
