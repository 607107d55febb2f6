/*
 * Keeps a script's own volume apart from its category's volume and sends their product to the
 * sound whenever either changes.
 */
#include "engine/scriptframe/GameScript_SoundTask.h"

#include "engine/base/DataValue.h"

namespace DuruZudo {

void CGameScript_SoundTask::SetCategory(int category) {
    m_Category = category >= 0 && category < kCategoryCount ? category : kNoCategory;
}

int CGameScript_SoundTask::_Applied(int own) const {
    // Both volumes are in thousandths: own 800 with category 500 plays at 400. Without a category
    // the own volume passes unchanged.
    if (m_Category == kNoCategory) return own;
    // The own volume comes from the script, the category's from the settings.
    return TovoGameSDK4th::Base::DataValue::Mul(own, m_CategoryVolume) / 1000;
}

bool CGameScript_SoundTask::Load(const std::string& fileName) {
    SetVolume(m_OwnVolume);
    return m_Sound.Open(fileName);
}

bool CGameScript_SoundTask::SetVolume(int volume) {
    m_OwnVolume = volume;
    return m_Sound.SetVolumeEx(_Applied(volume));
}

void CGameScript_SoundTask::FadeVolume(int volume, int ms) {
    m_OwnVolume = volume;
    m_Sound.FadeVolume(_Applied(volume), ms);
}

void CGameScript_SoundTask::SetCategoryVolume(int volume) {
    m_CategoryVolume = volume;
    // Sends the product again; the own volume stays as it was.
    SetVolume(m_OwnVolume);
}

}  // namespace DuruZudo
