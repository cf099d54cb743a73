// The main dialog's controls: made from the template, connected to their handlers, found by
// id, and the keyboard, drop and paste handling every field shares.

#include "ui/HalvexDlg.h"
#include "ui/HalvexDlgControls.h"

#include "core/IntuneNames.h"
#include "core/Logging.h"
#include "ui/DialogUnits.h"
#include "ui/HalvexDlgTemplate.h"
#include "ui/RadioGroup.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

// A control of the kind the template gives, with its text, inside `parent`.
QWidget* MakeControl(const Ui::ControlTemplate& control, const Ui::DialogUnits& units, QWidget* parent)
{
    const QString text = QString::fromLatin1(control.text != nullptr ? control.text : "");
    switch (control.kind) {
    case Ui::ControlKind::Group: {
        auto* box = new QGroupBox(text, parent);
        box->setFocusPolicy(Qt::NoFocus);
        // The template's frame runs through the middle of the title, half a text line (four
        // units) below the box's top, and the controls are placed against that line. Styles
        // that set the title above the frame would draw the top line a whole text line
        // lower, through the first row of controls.
        box->setStyleSheet(
            QStringLiteral("QGroupBox { margin-top: %1px; border: 1px solid palette(mid); border-radius: 2px; }"
                           "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
                           " left: %2px; padding: 0 %3px; }")
                .arg(units.Y(4))
                .arg(units.X(5))
                .arg(units.X(1)));
        return box;
    }
    case Ui::ControlKind::Label: {
        auto* label = new QLabel(text, parent);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    }
    case Ui::ControlKind::Edit:
        return new QLineEdit(parent);
    case Ui::ControlKind::Password: {
        auto* edit = new QLineEdit(parent);
        edit->setEchoMode(QLineEdit::Password);
        return edit;
    }
    case Ui::ControlKind::Combo: {
        auto* combo = new QComboBox(parent);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);  // the list grows only through RememberSecondaryLocation
        // Completing and matching keep the case typed: "veskor" is a location to check, not
        // the suite's own "VESKOR" service.
        combo->completer()->setCaseSensitivity(Qt::CaseSensitive);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        return combo;
    }
    case Ui::ControlKind::Button:
        return new QPushButton(text, parent);
    case Ui::ControlKind::Check:
        return new QCheckBox(text, parent);
    case Ui::ControlKind::Radio:
        return new QRadioButton(text, parent);
    }
    return nullptr;
}

}  // namespace

QWidget* CHalvexDlg::GetDlgItem(int id) const
{
    const auto control = controls.find(id);
    return control == controls.end() ? nullptr : control->second;
}

QLineEdit* CHalvexDlg::Edit(int id) const
{
    return qobject_cast<QLineEdit*>(GetDlgItem(id));
}

QComboBox* CHalvexDlg::Combo(int id) const
{
    return qobject_cast<QComboBox*>(GetDlgItem(id));
}

QAbstractButton* CHalvexDlg::Button(int id) const
{
    return qobject_cast<QAbstractButton*>(GetDlgItem(id));
}

QRadioButton* CHalvexDlg::RadioButton(int id) const
{
    return qobject_cast<QRadioButton*>(GetDlgItem(id));
}

bool CHalvexDlg::IsTicked(int id) const
{
    const QAbstractButton* button = Button(id);
    if (const auto* box = qobject_cast<const QCheckBox*>(button))
        return box->checkState() == Qt::Checked;  // a third, indeterminate state counts as not ticked
    return button->isChecked();
}

void CHalvexDlg::SetEnabled(std::initializer_list<int> ids, bool enabled)
{
    for (const int id : ids)
        GetDlgItem(id)->setEnabled(enabled);
}

QString CHalvexDlg::FieldText(int id) const
{
    if (const QComboBox* combo = Combo(id))
        return combo->currentText();
    return Edit(id)->text();
}

void CHalvexDlg::SetFieldText(int id, const QString& text)
{
    if (QComboBox* combo = Combo(id))
        combo->lineEdit()->setText(text);
    else
        Edit(id)->setText(text);
}

void CHalvexDlg::CreateControls()
{
    setFont(Ui::DialogFont());
    const Ui::DialogUnits units(font());
    setWindowTitle(QStringLiteral("Veskor Zastrel"));

    // The controls above the button row sit on a page inside a scroll area, which shows
    // scroll bars only when the screen is too small for the whole template. The button
    // row stays below it, in view at any size.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* page = new QWidget;
    page->setFixedSize(units.Size(Ui::kTemplateWidth, Ui::kButtonRowTop));
    auto* buttonRow = new QWidget(this);
    buttonRow->setFixedHeight(units.Size(Ui::kTemplateWidth, Ui::kTemplateHeight - Ui::kButtonRowTop).height());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(scroll);
    layout->addWidget(buttonRow);

    // Controls are made in template order, which is also the keyboard focus order. Group
    // boxes are plain frames behind the controls, as in the template, so every position is
    // relative to the page.
    std::vector<QWidget*> tabOrder;
    QLabel* pendingLabel = nullptr;
    for (const Ui::ControlTemplate& control : Ui::MainDialogTemplate()) {
        const bool inButtonRow = control.y >= Ui::kButtonRowTop;
        QWidget* widget = MakeControl(control, units, inButtonRow ? buttonRow : page);
        const int top = inButtonRow ? control.y - Ui::kButtonRowTop : control.y;
        widget->setGeometry(units.Rect(control.x, top, control.width, control.height));
        if (widget->focusPolicy() & Qt::TabFocus)
            tabOrder.push_back(widget);
        if (control.id != kNoId) {
            widget->setObjectName(QString::number(control.id));
            controls.emplace(control.id, widget);
        }
        if (control.accessibleName != nullptr)
            widget->setAccessibleName(QString::fromLatin1(control.accessibleName));
        // A label names the control after it.
        if (pendingLabel != nullptr)
            pendingLabel->setBuddy(widget);
        pendingLabel = qobject_cast<QLabel*>(widget);
    }

    new Ui::RadioGroup({RadioButton(IDC_IN_PACKAGE), RadioButton(IDC_AUTOUPDATE_DOWNLOADS)}, this);
    new Ui::RadioGroup({RadioButton(IDC_BOTH_ARCHITECTURES), RadioButton(IDC_32BIT_ONLY), RadioButton(IDC_64BIT_ONLY)},
                       this);
    installationType = new Ui::RadioGroup(
        {RadioButton(IDC_SILENT), RadioButton(IDC_NON_INTERACTIVE), RadioButton(IDC_INTERACTIVE)}, this);

    // An empty Intune fact takes its default, and the detection rule has forms to learn.
    Edit(IDC_INTUNE_NAME)->setPlaceholderText(QString::fromStdWString(std::wstring(kIntuneDefaultName)));
    Edit(IDC_INTUNE_PUBLISHER)->setPlaceholderText(QString::fromStdWString(std::wstring(kIntuneDefaultPublisher)));
    Edit(IDC_INTUNE_DETECTION)
        ->setPlaceholderText(
            QStringLiteral("file:C:\\Program Files\\...  or  registry:HKLM\\SOFTWARE\\...;Version >= 1.0"));

    scroll->setWidget(page);
    // Whatever puts the focus into a control (a mnemonic, a refusal pointing at its field,
    // the code itself) brings the whole control into view; the scroll area itself only
    // follows Tab, and only as far as a field's cursor.
    connect(qApp, &QApplication::focusChanged, this,
            [scroll = QPointer<QScrollArea>(scroll), page = QPointer<QWidget>(page)](QWidget*, QWidget* now) {
                if (now == nullptr || scroll == nullptr || page == nullptr || !page->isAncestorOf(now))
                    return;
                QWidget* control = now;
                while (control->parentWidget() != page)
                    control = control->parentWidget();
                const QRect area = control->geometry();
                const int margin = control->fontMetrics().height() / 2;
                scroll->ensureVisible(area.center().x(), area.center().y(), area.width() / 2 + margin,
                                      area.height() / 2 + margin);
            });
    // The page and the button row each keep their own order; the template's runs across both.
    for (std::size_t i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    // Only a button already inside the dialog can become its default.
    qobject_cast<QPushButton*>(GetDlgItem(IDOK))->setDefault(true);
    FitToScreen(page->size() + QSize(0, buttonRow->height()), *scroll);
}

void CHalvexDlg::FitToScreen(QSize designed, const QScrollArea& scroll)
{
    // Room for the window manager's title bar and frame, which are not the dialog's own.
    const int line = fontMetrics().height();
    const QSize room = screen()->availableGeometry().size() - QSize(line, 3 * line);
    if (designed.width() <= room.width() && designed.height() <= room.height()) {
        setFixedSize(designed);
        return;
    }
    // Too big for the screen: as large as fits, resizable, and never larger than the
    // template with its scroll bars. Only the page scrolls.
    const int bar = scroll.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QSize largest = designed + QSize(bar, bar);
    setMinimumSize(QSize(8 * line, 8 * line).boundedTo(room));
    setMaximumSize(largest);
    resize(largest.boundedTo(room));
}

void CHalvexDlg::ConnectControls()
{
    const auto onClick = [this](int id, auto handler) {
        connect(Button(id), &QAbstractButton::clicked, this, handler);
    };
    for (const int id :
         {IDC_MANAGED, IDC_IN_PACKAGE, IDC_AUTOUPDATE_DOWNLOADS, IDC_USE_SECONDARY, IDC_TRAFFIC_DETECTION})
        onClick(id, [this] { UpdateControls(); });
    onClick(IDC_PATCH, [this] {
        ApplyPatchRule();
        UpdateControls();
    });
    onClick(IDC_EXPLOIT_PREVENTION, [this] { ApplyExploitPreventionRule(); });
    onClick(IDC_INTUNE_APP, [this] { ApplyIntuneRule(); });
    onClick(IDC_BROWSE_SOURCE, [this] { BrowseForSource(); });
    onClick(IDC_BROWSE_OUTPUT, [this] { BrowseForPackage(); });
    onClick(IDC_BROWSE_PRIMARY, [this] { BrowseForPrimary(); });
    onClick(IDC_BROWSE_SECONDARY, [this] { BrowseForSecondary(); });
    onClick(IDC_BROWSE_SIGN_FILE, [this] { BrowseForSigningFile(); });
    onClick(IDOK, [this] { OnBuildPackage(); });
    onClick(IDCANCEL, [this] { reject(); });
    onClick(IDC_HELP, [this] { OpenHelp(); });

    // A pasted path loses the blanks and line ends around it, which a copy from a terminal
    // or a file manager often carries. Typing comes a character at a time and is left as
    // it is. The field is put right once the edit is over, not in the middle of it.
    for (QLineEdit* field : PathFields()) {
        pathFieldText[field] = field->text();
        connect(field, &QLineEdit::textChanged, this,
                [this, field](const QString& text) { pathFieldText[field] = text; });
        connect(field, &QLineEdit::textEdited, this, [this, field](const QString& now) {
            const QString& before = pathFieldText[field];
            qsizetype start = 0;
            while (start < before.size() && start < now.size() && before[start] == now[start])
                ++start;
            qsizetype end = 0;
            while (end < before.size() - start && end < now.size() - start &&
                   before[before.size() - 1 - end] == now[now.size() - 1 - end])
                ++end;
            const QString inserted = now.mid(start, now.size() - start - end);
            const QString trimmed = inserted.trimmed();
            if (inserted.size() < 2 || trimmed == inserted)
                return;
            const QString fixed = now.left(start) + trimmed + now.right(end);
            const qsizetype cursor = start + trimmed.size();
            QMetaObject::invokeMethod(
                field,
                [field, fixed, cursor] {
                    field->setText(fixed);
                    field->setCursorPosition(static_cast<int>(cursor));
                },
                Qt::QueuedConnection);
        });
    }

    // Watching the whole application sees F1 before any control does, wherever the
    // focus is, sees the secondary location lose the focus whether the box or its
    // edit field held it, and sees a drop before the field would insert its address.
    qApp->installEventFilter(this);
}

std::vector<QLineEdit*> CHalvexDlg::PathFields() const
{
    return {Edit(IDC_SOURCE_FOLDER), Edit(IDC_OUTPUT_PACKAGE), Edit(IDC_PRIMARY_LOCATION),
            Combo(IDC_SECONDARY_LOCATION)->lineEdit(), Edit(IDC_SIGN_FILE)};
}

void CHalvexDlg::ShowContextMenu()
{
    // The request goes to the focused control as the platform's keyboard request does: a
    // field answers with its own menu, and a control without one passes it on up to the
    // dialog. The menu shows at the field's cursor, or below the control.
    QWidget* target = QApplication::focusWidget();
    if (target == nullptr || target->window() != this)
        target = this;
    QPoint place(0, target->height());
    if (qobject_cast<QLineEdit*>(target) != nullptr)
        place = target->inputMethodQuery(Qt::ImCursorRectangle).toRect().bottomLeft();
    QContextMenuEvent request(QContextMenuEvent::Keyboard, place, target->mapToGlobal(place));
    openingKeyboardMenu = true;
    const auto opened = qScopeGuard([this] { openingKeyboardMenu = false; });
    QApplication::sendEvent(target, &request);
}

bool CHalvexDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && openingKeyboardMenu) {
        // A menu opened from the keyboard starts on its first item, as the platform's do.
        if (auto* menu = qobject_cast<QMenu*>(watched)) {
            for (QAction* action : menu->actions())
                if (!action->isSeparator() && action->isEnabled() && action->isVisible()) {
                    menu->setActiveAction(action);
                    break;
                }
        }
    } else if (event->type() == QEvent::ContextMenu && !openingKeyboardMenu) {
        // The menu key: opened as Shift+F10 opens it.
        const auto* request = static_cast<QContextMenuEvent*>(event);
        auto* target = qobject_cast<QWidget*>(watched);
        if (request->reason() == QContextMenuEvent::Keyboard && target && target->window() == this) {
            ShowContextMenu();
            return true;
        }
    }
    if (event->type() == QEvent::FocusOut) {
        QComboBox* secondary = Combo(IDC_SECONDARY_LOCATION);
        if (watched == secondary || watched == secondary->lineEdit()) {
            const auto* focus = static_cast<QFocusEvent*>(event);
            // Opening the drop-down list or moving between the box and its own field
            // does not count as leaving it.
            QWidget* next = QApplication::focusWidget();
            if (focus->reason() != Qt::PopupFocusReason && next != secondary && next != secondary->lineEdit())
                RememberSecondaryLocation();
        }
    } else if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
               event->type() == QEvent::Drop) {
        // A file or folder dropped onto a path field replaces the field with its path; a
        // field would insert its address into the text that is there.
        const auto fields = PathFields();
        auto* field = qobject_cast<QLineEdit*>(watched);
        auto* drop = static_cast<QDropEvent*>(event);
        const QList<QUrl> urls = drop->mimeData() != nullptr ? drop->mimeData()->urls() : QList<QUrl>();
        if (field && std::find(fields.begin(), fields.end(), field) != fields.end() && urls.size() == 1 &&
            urls.front().isLocalFile()) {
            drop->acceptProposedAction();
            if (event->type() == QEvent::Drop) {
                field->setText(urls.front().toLocalFile());
                field->setFocus(Qt::OtherFocusReason);
            }
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        auto* target = qobject_cast<QWidget*>(watched);
        if (key->key() == Qt::Key_F1 && !(key->modifiers() & Qt::ShiftModifier) && target && target->window() == this) {
            OpenHelp();
            return true;
        }
        // The keyboard's way to the focused control's context menu: a field's own menu in a
        // field, the dialog's (which holds the about box) elsewhere.
        if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier && target && target->window() == this) {
            ShowContextMenu();
            return true;
        }
        // Alt with a letter that no enabled control took as its mnemonic would otherwise
        // type the letter into the focused field. Ctrl+Alt stays: it is AltGr on some
        // keyboards.
        const Qt::KeyboardModifiers modifiers = key->modifiers();
        if (target && target->window() == this && (modifiers & Qt::AltModifier) && !(modifiers & Qt::ControlModifier) &&
            !key->text().isEmpty())
            return true;
    }
    return QDialog::eventFilter(watched, event);
}
