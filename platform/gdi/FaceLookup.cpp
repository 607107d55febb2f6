// Face names to font files, through fontconfig.
#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <strings.h>

#include "platform/gdi/Gdi.h"
#include "platform/os/ShiftJis.h"

namespace gdi {
namespace {

// The Japanese system faces and the installed fonts that stand for them.
struct Alias {
    const char* utf8Name;
    const char* latinName;
    const char* family;
    bool fixedPitch;
};
constexpr Alias kAliases[] = {
    {"ＭＳ ゴシック", "MS Gothic", "IPAGothic", true},
    {"ＭＳ Ｐゴシック", "MS PGothic", "IPAPGothic", false},
    {"ＭＳ 明朝", "MS Mincho", "IPAMincho", true},
    {"ＭＳ Ｐ明朝", "MS PMincho", "IPAPMincho", false},
};

const Alias* FindAlias(std::string_view sjisName) {
    if (sjisName.empty()) return &kAliases[1];
    for (const Alias& a : kAliases) {
        if (sjisName == os::Utf8ToSjis(a.utf8Name)) return &a;
        if (sjisName.size() == std::strlen(a.latinName) &&
            strncasecmp(sjisName.data(), a.latinName, sjisName.size()) == 0) {
            return &a;
        }
    }
    return nullptr;
}

bool HasFamily(FcPattern* match, const std::string& family) {
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &value) == FcResultMatch; ++i) {
        if (strcasecmp(reinterpret_cast<const char*>(value), family.c_str()) == 0) return true;
    }
    return false;
}

bool HasJapanese(FcPattern* match) {
    FcLangSet* langs = nullptr;
    if (FcPatternGetLangSet(match, FC_LANG, 0, &langs) != FcResultMatch) return false;
    return FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) != FcLangDifferentLang;
}

struct Request {
    std::string family;  // empty: any
    bool japanese = false;
    int spacing = -1;  // FC_MONO / FC_PROPORTIONAL, -1: any
    bool bold = false;
};

// `info` from a font's pattern; false when it names no file.
bool Describe(FcPattern* font, FaceInfo* info) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) return false;
    info->file = reinterpret_cast<const char*>(file);
    FcChar8* family = nullptr;
    if (FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch) {
        info->family = reinterpret_cast<const char*>(family);
    }
    int spacing = FC_PROPORTIONAL;
    FcPatternGetInteger(font, FC_SPACING, 0, &spacing);
    info->fixedPitch = spacing >= FC_MONO;
    int weight = FC_WEIGHT_REGULAR;
    FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
    // fontconfig marks a regular face asked for in bold as one to embolden.
    FcBool embolden = FcFalse;
    FcPatternGetBool(font, FC_EMBOLDEN, 0, &embolden);
    info->boldFace = weight >= FC_WEIGHT_DEMIBOLD && !embolden;
    return true;
}

FcPattern* NewPattern(const Request& r) {
    FcPattern* pattern = FcPatternCreate();
    if (!r.family.empty()) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(r.family.c_str()));
    }
    if (r.japanese) FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    if (r.spacing >= 0) FcPatternAddInteger(pattern, FC_SPACING, r.spacing);
    FcPatternAddInteger(pattern, FC_WEIGHT, r.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    return pattern;
}

// The best match for a request, accepted when it has the family asked for
// (or Japanese, when that was asked); `info` filled on success.
bool Match(const Request& r, FaceInfo* info) {
    FcPattern* pattern = NewPattern(r);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    const bool ok = (r.family.empty() || HasFamily(match, r.family)) && (!r.japanese || HasJapanese(match)) &&
                    Describe(match, info);
    FcPatternDestroy(match);
    return ok;
}

int LanguageCount(FcPattern* font) {
    FcLangSet* langs = nullptr;
    if (FcPatternGetLangSet(font, FC_LANG, 0, &langs) != FcResultMatch) return 0;
    FcStrSet* names = FcLangSetGetLangs(langs);
    FcStrList* list = FcStrListCreate(names);
    int count = 0;
    while (FcStrListNext(list) != nullptr) ++count;
    FcStrListDone(list);
    FcStrSetDestroy(names);
    return count;
}

// Whether a face lays its characters out in cells (FC_MONO, or FC_DUAL as
// the Japanese fixed faces do) as `spacing` asks; any face for -1.
bool HasSpacing(FcPattern* font, int spacing) {
    if (spacing < 0) return true;
    int own = FC_PROPORTIONAL;
    FcPatternGetInteger(font, FC_SPACING, 0, &own);
    return (own >= FC_DUAL) == (spacing >= FC_DUAL);
}

// The last resort, when nothing covers Japanese: of the faces in fontconfig's
// order, the first of those that cover the most languages -- a text face,
// where the plain best match could be a face of mathematical or other
// symbols -- among those of the pitch asked for when there are any.
bool MatchWidest(bool bold, int spacing, FaceInfo* info) {
    FcPattern* pattern = NewPattern({"", false, spacing, bold});
    FcResult result = FcResultNoMatch;
    FcFontSet* fonts = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    FcPatternDestroy(pattern);
    if (fonts == nullptr) return false;
    FcPattern* widest = nullptr;
    int most = -1;
    bool pitched = false;
    for (int i = 0; i < fonts->nfont; ++i) {
        const bool fits = HasSpacing(fonts->fonts[i], spacing);
        const int count = LanguageCount(fonts->fonts[i]);
        if ((fits && !pitched) || (fits == pitched && count > most)) {
            most = count;
            widest = fonts->fonts[i];
            pitched = fits;
        }
    }
    const bool ok = widest != nullptr && Describe(widest, info);
    FcFontSetDestroy(fonts);
    return ok;
}

std::mutex& FaceMutex() {
    static auto& mutex = *new std::mutex;
    return mutex;
}

FaceInfo Resolve(std::string_view sjisName, bool bold) {
    FaceInfo info;
    const Alias* alias = FindAlias(sjisName);
    const std::string wanted = alias ? alias->family : os::SjisToUtf8(sjisName);
    const int spacing = alias ? (alias->fixedPitch ? FC_MONO : FC_PROPORTIONAL) : -1;
    if (!wanted.empty() && Match({wanted, false, -1, bold}, &info)) {
        // Dual-width Japanese faces report their spacing in their own way:
        // the system faces keep the pitch of their name.
        if (alias) info.fixedPitch = alias->fixedPitch;
        return info;
    }
    info.fallback = true;
    const bool japanese = Match({"", true, spacing, bold}, &info);
    if (!japanese && !MatchWidest(bold, spacing, &info)) {
        std::fprintf(stderr, "gdi: no font for face \"%s\" and no fallback font; text stays blank\n",
                     os::SjisToUtf8(sjisName).c_str());
        return info;
    }
    // A Japanese face stands in with the system face's pitch; a face without
    // Japanese is of that pitch when one is installed, and is laid out by
    // its own (a proportional face in fixed cells would scatter its letters).
    if (alias && japanese) info.fixedPitch = alias->fixedPitch;
    std::fprintf(stderr, "gdi: font \"%s\" is not installed; using \"%s\" (%s)\n",
                 os::SjisToUtf8(sjisName).c_str(), info.family.c_str(), info.file.c_str());
    return info;
}

}  // namespace

FaceInfo LookUpFace(std::string_view sjisFaceName, bool bold) {
    static auto& cache = *new std::map<std::pair<std::string, bool>, FaceInfo>;
    std::lock_guard lock(FaceMutex());
    auto key = std::make_pair(std::string(sjisFaceName), bold);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    FaceInfo info = Resolve(sjisFaceName, bold);
    cache.emplace(std::move(key), info);
    return info;
}

bool HasJapaneseFace() {
    std::lock_guard lock(FaceMutex());
    FcPattern* pattern = FcPatternCreate();
    FcLangSet* japanese = FcLangSetCreate();
    FcLangSetAdd(japanese, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddLangSet(pattern, FC_LANG, japanese);
    FcLangSetDestroy(japanese);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    const bool found = fonts != nullptr && fonts->nfont > 0;
    if (fonts != nullptr) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

}  // namespace gdi
