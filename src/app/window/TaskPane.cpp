/*
 * Draws the left task pane and keeps its items bound to actions. TTaskPane holds a scrolling
 * column; AddSection inserts each TTaskSection above the column's closing stretch, with the
 * settings strip fixed below. A section paints its own header into the top margin of its layout
 * and folds by hiding its Box of items. Each TTaskItem is a button tied to one QAction. The
 * action's changed signal keeps the item's enabled state and tooltip up to date, and a click
 * triggers the action.
 */
#include "app/window/TaskPane.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>

#include "util/ui/ClickLabel.h"
#include "util/ui/WindowLook.h"

namespace {

// The header height is also the section layout's top margin, so Box starts just below the painted
// header, and the click test in mouseReleaseEvent uses it too.
constexpr int kHeaderHeight = 25;
constexpr int kItemHeight = 20;
constexpr int kIconSize = 16;
const QColor kHeaderLight{255, 255, 255};
const QColor kHeaderDark{198, 211, 247};
const QColor kBoxColor{214, 223, 247};
const QColor kHoverText{66, 142, 255};

}  // namespace

// The action must outlive the item: Bound is used on every change and tooltip update.
TTaskItem::TTaskItem(QAction* action, const QString& caption, QWidget* parent)
    : QAbstractButton(parent), Bound(action) {
  setText(caption);
  setIcon(action->icon());
  setFont(TahomaFont(11));
  setCursor(Qt::PointingHandCursor);
  // Reached with Tab as any button is, and run with Space or Enter.
  setFocusPolicy(Qt::StrongFocus);
  setEnabled(action->isEnabled());
  UpdateToolTip();
  // The connection keeps the item following later changes of the action, for as long as the item
  // lives.
  connect(action, &QAction::changed, this, [this] {
    setEnabled(Bound->isEnabled());
    UpdateToolTip();
  });
  // A mouse click, Space (QAbstractButton's own handling) and Enter (keyPressEvent) all end in
  // this signal.
  connect(this, &QAbstractButton::clicked, action, &QAction::trigger);
}

void TTaskItem::UpdateToolTip() {
  // The action's own tooltip, or the caption, with the shortcut that runs it.
  QString tip =
      Bound->toolTip().isEmpty() || Bound->toolTip() == Bound->text() ? text() : Bound->toolTip();
  if (!Bound->shortcut().isEmpty())
    tip += QStringLiteral(" (%1)").arg(Bound->shortcut().toString(QKeySequence::NativeText));
  setToolTip(tip);
}

void TTaskItem::keyPressEvent(QKeyEvent* event) {
  // Return and Enter are accepted even when the item is disabled, so they do not pass on to the
  // parent; all other keys, Space among them, go to the base class.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (isEnabled()) click();
    event->accept();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

void TTaskItem::focusInEvent(QFocusEvent* event) {
  // Repaints so that paintEvent adds or removes the focus frame.
  QAbstractButton::focusInEvent(event);
  update();
}

void TTaskItem::focusOutEvent(QFocusEvent* event) {
  QAbstractButton::focusOutEvent(event);
  update();
}

// Width is 169 - 30 = 139; height is the fixed item height.
QSize TTaskItem::sizeHint() const { return {TTaskPane::kWidth - 30, kItemHeight}; }

void TTaskItem::enterEvent(QEnterEvent*) {
  // Hovered drives the underline and the hover colour in paintEvent.
  Hovered = true;
  update();
}

void TTaskItem::leaveEvent(QEvent*) {
  Hovered = false;
  update();
}

void TTaskItem::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Centres the 16-pixel icon vertically: in a 20-pixel item, y = (20 - 16) / 2 = 2.
  const int y = (height() - kIconSize) / 2;
  icon().paint(&p, QRect(2, y, kIconSize, kIconSize), Qt::AlignCenter,
               isEnabled() ? QIcon::Normal : QIcon::Disabled);
  QFont f = font();
  f.setUnderline(Hovered && isEnabled());
  p.setFont(f);
  // Disabled items get a fixed muted colour whatever the hover state; enabled ones use the hover
  // colour under the mouse.
  p.setPen(!isEnabled() ? QColor(150, 165, 200) : Hovered ? kHoverText : WindowColors::TaskText);
  // The text starts 24 pixels in, past the icon at x = 2 and a gap.
  const QRect textRect = rect().adjusted(kIconSize + 8, 0, 0, 0);
  p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text());
  if (hasFocus()) {
    // The style's focus frame around the caption, as a link in a dialog shows it.
    QStyleOptionFocusRect frame;
    frame.initFrom(this);
    // The frame hugs the drawn text, padded by 2 pixels across and 1 pixel down, and is clipped to
    // the item.
    frame.rect = QFontMetrics(f)
                     .boundingRect(textRect, Qt::AlignVCenter | Qt::AlignLeft, text())
                     .adjusted(-2, -1, 2, 1)
                     .intersected(rect());
    frame.backgroundColor = kBoxColor;
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &p, this);
  }
}

TTaskSection::TTaskSection(const QString& header, const QString& icon, QWidget* parent)
    : QWidget(parent), HeaderText(header), Icon(ProgramPixmap(icon, QSize(20, 20))) {
  setToolTip(QStringLiteral("Click to see connection options"));
  setCursor(Qt::ArrowCursor);
  // Box holds all the items, so folding only has to hide this one widget.
  Box = new QWidget(this);
  auto* items = new QVBoxLayout(Box);
  items->setContentsMargins(10, 6, 6, 8);
  items->setSpacing(1);
  auto* layout = new QVBoxLayout(this);
  // The top margin keeps the header band free of child widgets; paintEvent draws the header there.
  layout->setContentsMargins(0, kHeaderHeight, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Box);
}

TTaskItem* TTaskSection::AddItem(QAction* action, const QString& caption) {
  auto* item = new TTaskItem(action, caption, Box);
  Box->layout()->addWidget(item);
  // ItemList keeps the order in which items were added, which is also their order in the layout.
  ItemList.append(item);
  return item;
}

void TTaskSection::SetFolded(bool folded) {
  IsFolded = folded;
  // A hidden Box takes no room in the layout, so the section shrinks to its header.
  Box->setVisible(!folded);
  update();
}

void TTaskSection::mouseReleaseEvent(QMouseEvent* event) {
  // Only a release on the header band (y < 25) toggles; clicks inside the box do not.
  if (event->button() == Qt::LeftButton && event->position().y() < kHeaderHeight)
    SetFolded(!IsFolded);
}

void TTaskSection::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The header: a rounded tab shading from white to light blue, the box below in pale blue.
  QPainterPath header;
  // The rounded rectangle runs 6 pixels past the header, so its lower corners lie under the box
  // fill and only the top corners look round.
  header.addRoundedRect(QRectF(0, 0, width(), kHeaderHeight + 6), 5, 5);
  QLinearGradient g(0, 0, width(), 0);
  g.setColorAt(0, kHeaderLight);
  g.setColorAt(1, kHeaderDark);
  p.fillPath(header, g);
  if (!IsFolded) p.fillRect(QRect(0, kHeaderHeight, width(), height() - kHeaderHeight), kBoxColor);
  // Centres the icon by its device-independent height, so a high-DPI pixmap sits where a 20-pixel
  // one would: (25 - 20) / 2 = 2.
  p.drawPixmap(6, (kHeaderHeight - int(Icon.deviceIndependentSize().height())) / 2, Icon);
  p.setFont(TahomaFont(13, true));
  p.setPen(WindowColors::TaskText);
  // The caption runs from x = 32 to 20 pixels short of the right edge, clear of the fold mark
  // centred 13 pixels from that edge.
  p.drawText(QRect(32, 0, width() - 52, kHeaderHeight), Qt::AlignVCenter | Qt::AlignLeft,
             HeaderText);
  // The fold mark: a chevron pointing up while open, down while folded.
  const QPointF c(width() - 13, kHeaderHeight / 2.0);
  // The sign of d flips the chevron. When folded, the ends sit at c.y - 2.5 and the tip at c.y +
  // 2.5, so it points down.
  const double d = IsFolded ? 2.5 : -2.5;
  p.setPen(QPen(WindowColors::TaskText, 1.6));
  p.drawPolyline(QPolygonF{{c.x() - 4, c.y() - d}, {c.x(), c.y() + d}, {c.x() + 4, c.y() - d}});
  p.setPen(QPen(WindowColors::TaskText, 1));
  p.setBrush(Qt::NoBrush);
  // A 7.5-pixel circle around the chevron, drawn unfilled.
  p.drawEllipse(c, 7.5, 7.5);
}

TTaskPane::TTaskPane(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("plLeft"));
  setFixedWidth(kWidth);
  // The background comes from the palette's Window colour set just below.
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, WindowColors::TaskPane);
  setPalette(pal);

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  // Not a stop of Tab itself: its items are.
  scroll->setFocusPolicy(Qt::NoFocus);
  // Column follows the viewport's width; horizontal scrolling is off because the pane's width is
  // fixed.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Column has no parent until setWidget gives it to the scroll area.
  Column = new QWidget;
  Column->setAutoFillBackground(true);
  Column->setPalette(pal);
  auto* column = new QVBoxLayout(Column);
  // Little room around the sections: the three sections with their items fit the pane of a
  // window at its first size, without a scroll bar.
  column->setContentsMargins(12, 10, 12, 2);
  column->setSpacing(8);
  // The trailing stretch keeps the sections at the top; AddSection inserts above it, so it always
  // stays last.
  column->addStretch();
  scroll->setWidget(Column);
  // The viewport shares the palette, so no other colour shows below a short column.
  scroll->viewport()->setPalette(pal);

  auto* strip = new QWidget(this);
  // A fixed height keeps the strip the same size whatever the column holds.
  strip->setFixedHeight(kSettingsStripHeight);
  auto* stripLayout = new QVBoxLayout(strip);
  stripLayout->setContentsMargins(12, 2, 12, 6);
  stripLayout->setSpacing(2);
  auto* caption = new QLabel(QStringLiteral("Settings:"), strip);
  caption->setStyleSheet(QStringLiteral("color: white;"));
  cbSettingsList = new QComboBox(strip);
  cbSettingsList->setObjectName(QStringLiteral("cbSettingsList"));
  lbSettingM = new TClickLabel(QStringLiteral("Settings Manager"), strip);
  lbSettingM->setObjectName(QStringLiteral("lbSettingM"));
  lbSettingM->setStyleSheet(QStringLiteral("color: white; text-decoration: underline;"));
  stripLayout->addWidget(caption);
  stripLayout->addWidget(cbSettingsList);
  stripLayout->addWidget(lbSettingM);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The scroll area takes all the spare height; the strip stays pinned at the bottom.
  layout->addWidget(scroll, 1);
  layout->addWidget(strip);
}

TTaskSection* TTaskPane::AddSection(const QString& objectName, const QString& header,
                                    const QString& icon) {
  auto* section = new TTaskSection(header, icon, Column);
  section->setObjectName(objectName);
  // Column's layout is the QVBoxLayout created in the constructor.
  auto* column = static_cast<QVBoxLayout*>(Column->layout());
  column->insertWidget(column->count() - 1, section);  // above the closing stretch
  return section;
}
