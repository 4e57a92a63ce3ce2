/*
 * Gives the next list position, drawn at random or in turn, from one generator that starts at seed
 * 0 until Randomize reseeds it.
 */
#include "engine.h"

#include <QDateTime>
#include <random>

namespace {
std::mt19937_64& generator()
{
    static std::mt19937_64 g{0};
    return g;
}
} // namespace

void Randomize()
{
    Randomize(quint64(QDateTime::currentMSecsSinceEpoch()));
}

void Randomize(quint64 seed)
{
    generator().seed(seed);
}

double Rnd()
{
    return std::uniform_real_distribution<double>(0.0, 1.0)(generator());
}

qint16 NextListIndex(qint16& index, qint16 count, bool random)
{
    if (index < 0)
        index = 0;
    if (random) {
        // With one entry the redraw would never differ from index, so it is skipped.
        qint16 k = 0;
        if (count > 1)
            do
                k = qint16(count * Rnd());
            while (k == index);
        index = k;
        return k;
    }
    if (index >= count)
        index = 0;
    // In turn, index is the entry to give next: index 2 of 3 returns 2 and stores 0.
    const qint16 entry = index;
    if (++index >= count)
        index = 0;
    return entry;
}
