// Draws Vorn's application icon: a dark rounded tile with five bars whose
// heights form a "V", like a meter caught mid-swell. Writes vorn-32.png,
// vorn-128.png, vorn-256.png and vorn.ico (the three PNGs in one icon
// container) into the folder given as the only argument.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <vector>

namespace {

QImage draw(int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    const QRectF tile(s * 0.04, s * 0.04, s * 0.92, s * 0.92);
    QLinearGradient bg(tile.topLeft(), tile.bottomLeft());
    bg.setColorAt(0, QColor(0x23, 0x27, 0x2d));
    bg.setColorAt(1, QColor(0x12, 0x14, 0x17));
    p.setPen(QPen(QColor(0x46, 0x4d, 0x57), qMax(1.0, s / 96)));
    p.setBrush(bg);
    p.drawRoundedRect(tile, s * 0.2, s * 0.2);

    // Five bars; their tops trace a V, the middle one in the loop colour.
    const std::vector<qreal> heights{0.62, 0.46, 0.28, 0.46, 0.62};
    const qreal barW = s * 0.105;
    const qreal gap = s * 0.05;
    const qreal total = heights.size() * barW + (heights.size() - 1) * gap;
    const qreal left = (s - total) / 2;
    const qreal bottom = s * 0.78;
    for (std::size_t i = 0; i < heights.size(); ++i) {
        const QRectF bar(left + i * (barW + gap), bottom - heights[i] * s, barW, heights[i] * s);
        QLinearGradient g(bar.topLeft(), bar.bottomLeft());
        if (i == 2) {
            g.setColorAt(0, QColor(0x7d, 0xdc, 0xc3));
            g.setColorAt(1, QColor(0x5f, 0xb3, 0xa0));
        } else {
            g.setColorAt(0, QColor(0x82, 0xb4, 0xff));
            g.setColorAt(1, QColor(0x5b, 0x9c, 0xf6));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(bar, barW / 2, barW / 2);
    }
    p.end();
    return img;
}

QByteArray png(const QImage& img) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

void putU16(QByteArray& b, int v) {
    b.append(char(v & 0xff));
    b.append(char((v >> 8) & 0xff));
}
void putU32(QByteArray& b, quint32 v) {
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xff));
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_icon OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const std::vector<int> sizes{32, 128, 256};
    std::vector<QByteArray> pngs;
    for (int size : sizes) {
        pngs.push_back(png(draw(size)));
        QFile f(out.filePath(QStringLiteral("vorn-%1.png").arg(size)));
        if (!f.open(QIODevice::WriteOnly) || f.write(pngs.back()) != pngs.back().size())
            return 1;
    }
    // An icon container: header, one directory entry per picture, then the PNGs.
    QByteArray ico;
    putU16(ico, 0);
    putU16(ico, 1);
    putU16(ico, int(sizes.size()));
    quint32 offset = 6 + 16 * quint32(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        ico.append(char(sizes[i] >= 256 ? 0 : sizes[i]));
        ico.append(char(sizes[i] >= 256 ? 0 : sizes[i]));
        ico.append(char(0));
        ico.append(char(0));
        putU16(ico, 1);
        putU16(ico, 32);
        putU32(ico, quint32(pngs[i].size()));
        putU32(ico, offset);
        offset += quint32(pngs[i].size());
    }
    for (const auto& p : pngs)
        ico.append(p);
    QFile f(out.filePath(QStringLiteral("vorn.ico")));
    return f.open(QIODevice::WriteOnly) && f.write(ico) == ico.size() ? 0 : 1;
}
