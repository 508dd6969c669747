#pragma once

#include <QWidget>

class QLabel;
class QStackedWidget;
class QTabBar;
class TPictureView;

// The preview area of the main window: the tab bar tbPic ("Original ", "Destination") over
// the page list plView, whose two pages show the source view SrcEnView and the destination
// view DesEnView, each above its caption strip.
class TPreviewPane : public QWidget {
  Q_OBJECT

 public:
  explicit TPreviewPane(QWidget* parent = nullptr);

  enum Page { kSourcePage = 0, kDestinationPage = 1 };
  static constexpr int kTabHeight = 26;
  static constexpr int kTabWidth = 75;

  QTabBar* tbPic = nullptr;
  QStackedWidget* plView = nullptr;
  TPictureView* SrcEnView = nullptr;
  TPictureView* DesEnView = nullptr;
  QLabel* plSourceHint = nullptr;
  QLabel* plDestHint = nullptr;

  // Both views back to the placeholder pictures of appDir's Data folder ("source.bmp",
  // "destination.bmp"; a missing file leaves the view as it is) and their captions.
  void ShowPlaceholders(const QString& appDir);

  // Shows path in the source view with its description, when it is an existing file with an
  // extension the reader can read. A picture that cannot be read leaves view and caption as
  // they were.
  void ShowSource(const QString& path);
};
