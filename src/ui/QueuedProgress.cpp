#include "ui/QueuedProgress.h"

#include <QMetaObject>
#include <QObject>

namespace Ui {

QueuedProgress::QueuedProgress(QObject& context, IProgress& target) : context(context), target(target)
{}

void QueuedProgress::SetStatus(const std::wstring& text)
{
    QMetaObject::invokeMethod(&context, [&target = target, text] { target.SetStatus(text); }, Qt::QueuedConnection);
}

void QueuedProgress::SetProgress(const int& percent)
{
    QMetaObject::invokeMethod(
        &context, [&target = target, percent] { target.SetProgress(percent); }, Qt::QueuedConnection);
}

void QueuedProgress::SetStepProgress(std::uint64_t done, std::uint64_t total)
{
    QMetaObject::invokeMethod(
        &context, [&target = target, done, total] { ReportStepProgress(&target, done, total); }, Qt::QueuedConnection);
}

}  // namespace Ui
