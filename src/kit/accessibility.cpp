#include "kit/accessibility.h"

#include "kit/designwidgets.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QFocusFrame>
#include <QMenu>
#include <QVariant>

namespace
{

constexpr const char *kHidden = "ludravenique_accessibleHidden";
constexpr const char *kRole = "ludravenique_accessibleRole";

// Read at every call, not when the interface is made: the interfaces are
// cached from the first event a widget sends, often before it is named.
class SurfaceAccessible : public QAccessibleWidget
{
public:
    explicit SurfaceAccessible(DesignSurface *surface) : QAccessibleWidget(surface) {}

    QAccessible::Role role() const override
    {
        const QVariant role = widget()->property(kRole);
        if (role.isValid())
            return static_cast<QAccessible::Role>(role.toInt());
        if (widget()->isWindow())
            return QAccessible::Window;
        return surface()->caption().isEmpty() ? QAccessible::Pane : QAccessible::Grouping;
    }

    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty())
            text = surface()->caption();
        return text;
    }

    int childCount() const override { return static_cast<int>(exposedChildren().size()); }

    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> children = exposedChildren();
        if (index < 0 || index >= children.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(children.at(index));
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        return static_cast<int>(exposedChildren().indexOf(qobject_cast<QWidget *>(child->object())));
    }

private:
    DesignSurface *surface() const { return static_cast<DesignSurface *>(widget()); }

    QList<QWidget *> exposedChildren() const
    {
        QList<QWidget *> children;
        for (QObject *object : widget()->children()) {
            auto *child = qobject_cast<QWidget *>(object);
            // Qt's own list leaves out the same helpers: focus frames, menus, rubber bands.
            if (!child || child->isWindow() || qobject_cast<QFocusFrame *>(child) || qobject_cast<QMenu *>(child) ||
                child->objectName() == QLatin1String("qt_rubberband") || !accessibility::isExposed(child))
                continue;
            children.append(child);
        }
        return children;
    }
};

QAccessibleInterface *designFactory(const QString &className, QObject *object)
{
    // Asked once for each class from the most derived up: answering only for
    // the surface's own class leaves every other widget to Qt.
    if (className == QLatin1String("DesignSurface"))
        if (auto *surface = qobject_cast<DesignSurface *>(object))
            return new SurfaceAccessible(surface);
    return nullptr;
}

// Before any window is built, so that no surface is given Qt's plain interface first.
void installDesignFactory()
{
    QAccessible::installFactory(designFactory);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installDesignFactory)

namespace accessibility
{

void setExposed(QWidget *control, bool exposed)
{
    control->setProperty(kHidden, exposed ? QVariant() : QVariant(true));
}

bool isExposed(const QWidget *control)
{
    return !control->property(kHidden).toBool();
}

void setRole(QWidget *surface, QAccessible::Role role)
{
    surface->setProperty(kRole, static_cast<int>(role));
}

} // namespace accessibility
