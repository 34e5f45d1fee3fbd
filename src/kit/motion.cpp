#include "motion.h"

#include <algorithm>
#include <vector>

namespace {

bool g_systemReduced = false;

// Every engine has its own singleton; all of them hear a change of the platform's setting.
std::vector<Motion*>& instances() {
    static std::vector<Motion*> list;
    return list;
}

} // namespace

Motion::Motion(QObject* parent) : QObject(parent) {
    const QByteArray fixed = qgetenv("NARVEX_REDUCE_MOTION").trimmed();
    if (fixed == "1")
        m_fixed = 1;
    else if (fixed == "0")
        m_fixed = 0;
    instances().push_back(this);
}

Motion::~Motion() {
    auto& list = instances();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

bool Motion::reduced() const {
    return m_fixed >= 0 ? m_fixed == 1 : g_systemReduced;
}

void Motion::setSystemReduced(bool reduced) {
    if (reduced == g_systemReduced)
        return;
    g_systemReduced = reduced;
    // A copy: a listener may create or destroy an engine.
    const std::vector<Motion*> list = instances();
    for (Motion* motion : list) {
        if (motion->m_fixed < 0)
            emit motion->reducedChanged();
    }
}

#include "moc_motion.cpp"
