#pragma once

#include "uxtoolscommon.h"

#include <QList>
#include <QPointer>
#include <QUrl>

// A container that nests another form: writing uiForm loads the named embedded form with a form loader
// of its own, adopts the form's top-level widgets as its children, shifts them so that together they
// start at its top-left corner, and takes their joint size.
class TARSIN_WIDGETS_EXPORT UxForm : public UxToolsCommon
{
    Q_OBJECT
    Q_PROPERTY(QUrl uiForm READ uiFormRead WRITE uiFormWrite)

public:
    explicit UxForm(QWidget* parent = nullptr);

    QUrl uiFormRead() const { return m_uiForm; }
    void uiFormWrite(const QUrl& url);

    // How many forms may be loaded inside one another before a further nesting is refused.
    static constexpr int maxNestingDepth = 8;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void loadForm();

    QUrl m_uiForm;
    // The widgets the last successful load adopted, so that loading again replaces rather than adds.
    QList<QPointer<QWidget>> m_adopted;
};
