#include "voice.h"

#include "destinations_out.h"
#include "host.h"
#include "key_dest_modline.h"

Voice::Voice(Host* host, HVOICE* settings)
    : host(host), settings(settings), velocityModline(new Key_Dest_Modline(&host->Velocity_Modline)),
      bendModline(new Key_Dest_Modline(&host->Bend_Modline)),
      volumeModline(new Key_Dest_Modline(&host->Volume_Modline)),
      xfadeModline(new Key_Dest_Modline(&host->XFade_Modline)),
      panModline(new Key_Dest_Modline(&host->Pan_Modline)),
      cc1Modline(new Key_Dest_Modline(&host->CC1_Modline)),
      cc2Modline(new Key_Dest_Modline(&host->CC2_Modline)),
      afttchModline(new Key_Dest_Modline(&host->AftTch_Modline)),
      plyafttchModline(new Key_Dest_Modline(&host->PlyAftTch_Modline))
{
    out = new Destinations_Out(this);
}

Voice::~Voice()
{
    delete out;
    delete velocityModline;
    delete bendModline;
    delete volumeModline;
    delete xfadeModline;
    delete panModline;
    delete cc1Modline;
    delete cc2Modline;
    delete afttchModline;
    delete plyafttchModline;
}

// Qt's own child search restricted to widgets, by exact object name: the root's direct children first,
// then each child's subtree in child order. Kept here so that the engine needs nothing of QtWidgets.
static QObject* findWidget(QObject* root, const QString& name)
{
    const QObjectList& children = root->children();
    for (QObject* child : children) {
        if (child->isWidgetType() && child->objectName() == name)
            return child;
    }
    for (QObject* child : children) {
        if (QObject* found = findWidget(child, name))
            return found;
    }
    return nullptr;
}

void Voice::init(int index, QObject* frontPanel)
{
    voiceIndex = index;
    // The order of the front panel's modline forms, not the modline order.
    Key_Dest_Modline* const shown[9] = {velocityModline, bendModline,   volumeModline,
                                        xfadeModline,    panModline,    cc1Modline,
                                        cc2Modline,      afttchModline, plyafttchModline};
    for (int i = 0; i < 9; ++i) {
        QObject* form =
            frontPanel ? findWidget(frontPanel, QStringLiteral("modline_%1").arg(i + 1)) : nullptr;
        shown[i]->init(form, index);
    }
}

void Voice::process_modline(int source, double x)
{
    // One working value runs through every destination on this source, in modline order, so a second
    // destination on the same source works on the first one's output.
    double v = x;
    if (sourceAftTch == source && afttchModline->process_modline(v))
        afttch_dest(v);
    if (sourceBend == source && bendModline->process_modline(v))
        bend_dest(v);
    if (sourceCC1 == source && cc1Modline->process_modline(v))
        cc1_dest(v);
    if (sourceCC2 == source && cc2Modline->process_modline(v))
        cc2_dest(v);
    if (sourcePan == source && panModline->process_modline(v))
        pan_dest(v);
    if (sourcePlyAftTch == source && plyafttchModline->process_modline(v))
        plyafttch_dest(v);
    if (sourceVelocity == source && velocityModline->process_modline(v))
        velocity_dest(v);
    if (sourceVolume == source && volumeModline->process_modline(v))
        volume_dest(v);
    if (sourceXFade == source && xfadeModline->process_modline(v))
        xfade_dest(v);
}

void Voice::afttch_dest(double x)
{
    out->afttch_dest(x);
}
void Voice::bend_dest(double x)
{
    out->bend_dest(x);
}
void Voice::cc1_dest(double x)
{
    out->cc1_dest(x);
}
void Voice::cc2_dest(double x)
{
    out->cc2_dest(x);
}
void Voice::pan_dest(double x)
{
    out->pan_dest(x);
}
void Voice::plyafttch_dest(double x)
{
    out->plyafttch_dest(x);
}
void Voice::velocity_dest(double x)
{
    out->velocity_dest(x);
}
void Voice::volume_dest(double x)
{
    out->volume_dest(x);
}
void Voice::xfade_dest(double x)
{
    out->xfade_dest(x);
}
