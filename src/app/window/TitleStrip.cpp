/*
 * Paints the title strip and places its two links. paintEvent draws the gradient, the title
 * picture and the bottom band. The links sit in a fixed-width panel pushed to the right end, and
 * the constructor forwards their clicks as TutorialClicked and AboutClicked.
 */
#include "app/window/TitleStrip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>

#include "util/ui/ClickLabel.h"
#include "util/ui/WindowLook.h"

namespace {

// The size the title picture is loaded at, which paintEvent also uses to centre it.
constexpr QSize kTitleSize{283, 46};

}  // namespace

TTitleStrip::TTitleStrip(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("plTop"));
  setFixedHeight(kHeight);
  Title = ProgramPixmap(QStringLiteral("title"), kTitleSize);

  // The links sit in a fixed-width panel at the right end, above the band.
  auto* links = new QWidget(this);
  links->setFixedWidth(kLinksWidth);
  auto* row = new QHBoxLayout(links);
  // The bottom margin equal to the band's height keeps the links in the gradient, above the band.
  row->setContentsMargins(0, 0, 8, kBandHeight);
  row->setSpacing(4);
  row->addStretch();
  lbTutorial = new TClickLabel(QStringLiteral("Tutorial"), links);
  lbTutorial->setObjectName(QStringLiteral("lbTutorial"));
  auto* bar = new QLabel(QStringLiteral("|"), links);
  lbAbout = new TClickLabel(QStringLiteral("About..."), links);
  lbAbout->setObjectName(QStringLiteral("lbAbout"));
  // The casts give the three labels one element type, so they can share a single initializer list.
  for (QLabel* l : {static_cast<QLabel*>(lbTutorial), bar, static_cast<QLabel*>(lbAbout)}) {
    l->setStyleSheet(QStringLiteral("color: white;"));
    row->addWidget(l);
  }
  connect(lbTutorial, &TClickLabel::Clicked, this, &TTitleStrip::TutorialClicked);
  connect(lbAbout, &TClickLabel::Clicked, this, &TTitleStrip::AboutClicked);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The stretch pushes the links panel against the right edge.
  layout->addStretch();
  layout->addWidget(links);
}

void TTitleStrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QLinearGradient g(0, 0, 0, height());
  g.setColorAt(0, WindowColors::TitleTop);
  g.setColorAt(1, WindowColors::TitleBottom);
  p.fillRect(rect(), g);
  // Centres the title in the area above the band: (50 - 4 - 46) / 2 = 0.
  p.drawPixmap(0, (height() - kBandHeight - kTitleSize.height()) / 2, Title);
  p.fillRect(QRect(0, height() - kBandHeight, width(), kBandHeight), WindowColors::TitleBand);
}
