#pragma once

#include <QFileInfo>
#include <QStringList>
#include <functional>

#include "processing/run/BatchHost.h"

// A BatchHost for the tests of the run: it records what the run shows, in order, and answers
// from scripted values (the replace question Skip and Yes/No No unless told otherwise).
class RecordingHost : public BatchHost {
 public:
  JobSettings Job = JobSettings::Defaults(QStringLiteral("/app/"));
  QStringList Events;   // everything, in order
  QStringList Details;  // the details box
  QList<int> Progress;
  QStringList Errors;
  QStringList Asked;             // existing output paths asked about
  QList<ReplaceAnswer> Answers;  // taken in order; Skip when none is left
  bool Abort = false;
  std::function<void(int)> OnPending;  // called with the number of the call, from 1
  int PendingCalls = 0;
  bool AnswerYes = false;
  QString Opened;
  int ShownPictures = 0;
  QList<PictureResult> Results;
  QList<int> DoneAfter;  // at each PictureDone, the number of results reported so far

  JobSettings Settings() override { return Job; }
  void SetChoice(JobField field, int index) override {
    Events << QStringLiteral("select:%1=%2").arg(FieldKey(field)).arg(index);
    Job.SetInt(field, index);
  }
  void AdvanceStartNo() override { Job.AdvanceStartNo(); }
  void AddDetailsLine(const QString& line) override {
    Details << line;
    Events << QStringLiteral("line:") + line;
  }
  int DetailsLineCount() override { return static_cast<int>(Details.size()); }
  void ClearDetails() override {
    Details.clear();
    Events << QStringLiteral("clear");
  }
  void RepaintDetails() override { Events << QStringLiteral("repaint"); }
  void SetProgress(int percent) override {
    Progress << percent;
    Events << QStringLiteral("progress:%1").arg(percent);
  }
  void ShowProgress() override { Events << QStringLiteral("show"); }
  void HideProgress() override { Events << QStringLiteral("hide"); }
  void ProcessPendingEvents() override {
    Events << QStringLiteral("pending");
    if (OnPending) OnPending(++PendingCalls);
  }
  bool AbortRequested() override { return Abort; }
  void ClearAbortRequest() override {
    Abort = false;
    Events << QStringLiteral("abort-cleared");
  }
  ReplaceAnswer AskReplace(const ReplaceQuestion& q) override {
    Asked << q.ExistingPath;
    Events << QStringLiteral("replace?") + QFileInfo(q.ExistingPath).fileName() +
                  (q.Existing == ExistingFile::SourcePicture  ? QStringLiteral(" (source)")
                   : q.Existing == ExistingFile::WrittenByRun ? QStringLiteral(" (written)")
                                                              : QString());
    if (q.NewName != QFileInfo(q.ExistingPath).fileName() || !q.Working || q.Working->IsNull())
      Events << QStringLiteral("BAD QUESTION");
    return Answers.isEmpty() ? ReplaceAnswer{} : Answers.takeFirst();
  }
  void HideReplace() override { Events << QStringLiteral("hide-replace"); }
  void ShowError(const QString& message) override {
    Errors << message;
    Events << QStringLiteral("error");
  }
  bool AskYesNo(const QString& question) override {
    Events << QStringLiteral("ask:") + question;
    return AnswerYes;
  }
  void OpenFolder(const QString& folder) override { Opened = folder; }
  void ShowWorkingPicture(const Picture&) override { ++ShownPictures; }
  void ShowOutputPage() override { Events << QStringLiteral("output-page"); }
  void ShowPictureListPage() override { Events << QStringLiteral("list-page"); }
  void PictureFinished(const PictureResult& result) override { Results << result; }
  void PictureDone() override { DoneAfter << static_cast<int>(Results.size()); }

  // The outcome of each picture, in the order reported.
  QList<PictureResult::Outcome> Outcomes() const {
    QList<PictureResult::Outcome> outcomes;
    for (const PictureResult& r : Results) outcomes << r.What;
    return outcomes;
  }

  bool Saw(const QString& event) const { return Events.contains(event); }
};
