/*
 * Turns font names, system weights and the bytes of font files into Pango font descriptions over a
 * private set of files. One process-wide library owns the fontconfig configuration, the Pango font
 * map and a list of faces read from that configuration; a name the list lacks is looked for among
 * the machine's fonts, whose files are then added. A Font copies what it needs from a face, builds
 * its description in the constructor and reads its metrics from the font map on first use.
 */
#include "platform/base/ASCII.h"
#include "platform/ui/Font.h"

#include "platform/base/GRef.h"
#include "platform/base/Limits.h"
#include "platform/base/Log.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fontconfig/fontconfig.h>
#include <glib.h>
#include <hb-ot.h>
#include <map>
#include <optional>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <set>
#include <tuple>

namespace ui {

namespace {

    constexpr const char* systemFamily = "Inter";
    constexpr const char* cjkFamily = "WenQuanYi Micro Hei";
    constexpr const char* interDirectory = "/usr/share/fonts/opentype/inter";
    constexpr const char* cjkFile = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

    // Rules of the toolkit's font set. Nothing is hinted, so that glyph advances scale exactly with
    // the size; a family without an italic face gets its upright face slanted by 18 degrees.
    constexpr const char* fontSetRules = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <match target="pattern">
    <edit name="hinting" mode="assign"><bool>false</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintnone</const></edit>
    <edit name="antialias" mode="assign"><bool>true</bool></edit>
    <edit name="autohint" mode="assign"><bool>false</bool></edit>
  </match>
  <match target="font">
    <test name="slant" compare="eq"><const>roman</const></test>
    <test target="pattern" name="slant" compare="not_eq"><const>roman</const></test>
    <edit name="matrix" mode="assign">
      <times><name>matrix</name>
        <matrix><double>1</double><double>0.3249197006225586</double><double>0</double><double>1</double></matrix>
      </times>
    </edit>
    <edit name="slant" mode="assign"><const>oblique</const></edit>
  </match>
</fontconfig>
)";

    // The platform's weight scale against OpenType weight classes 100 to 900.
    constexpr std::array<double, 9> weightScale { -0.8, -0.6, -0.4, 0, 0.23, 0.3, 0.4, 0.56, 0.62 };

    // Picks the class whose entry in the scale lies nearest. The search starts at index 3, the
    // regular weight, and another entry must be strictly nearer to replace it, so NaN gives 400.
    // For example, 0.25 is 0.02 away from 0.23 and 0.05 away from 0.3, so index 4 wins and the
    // answer is 500.
    int weightClassForWeight(double weight)
    {
        size_t best = 3;
        for (size_t i = 0; i < weightScale.size(); ++i) {
            if (std::abs(weightScale[i] - weight) < std::abs(weightScale[best] - weight))
                best = i;
        }
        return static_cast<int>(best + 1) * 100;
    }

    // The way back from a class to the scale, interpolating between neighbours: 450 gives position
    // 3.5, halfway between 0 and 0.23, so 0.115. Classes outside 100 to 900 are clamped first.
    double weightForWeightClass(int weightClass)
    {
        double position = std::clamp(weightClass, 100, 900) / 100.0 - 1;
        auto lower = static_cast<size_t>(std::floor(position));
        // Class 900 sits on the last entry, which has no upper neighbour to interpolate towards.
        if (lower >= weightScale.size() - 1)
            return weightScale.back();
        double fraction = position - static_cast<double>(lower);
        return weightScale[lower] + (weightScale[lower + 1] - weightScale[lower]) * fraction;
    }

    // An empty result means the pattern has no such value; callers use it both as a test for a
    // missing field and as the end of a list. The string belongs to the pattern, so it is copied
    // out.
    std::string patternString(FcPattern* pattern, const char* object, int index = 0)
    {
        FcChar8* value = nullptr;
        if (FcPatternGetString(pattern, object, index, &value) != FcResultMatch || !value)
            return {};
        return reinterpret_cast<const char*>(value);
    }

} // namespace

// One face as fontconfig describes it, copied out of its pattern so that it outlives the font set
// it came from. Names keep their own spelling, and lookups lower-case them when comparing.
struct Font::Face {
    std::vector<std::string> families; // the first is the family name
    std::string style;
    std::string fullName;
    std::string postScriptName;
    std::string file;
    int weightClass = 400;
    bool italic = false;
    int width = 100; // FC_WIDTH: 100 normal, less is narrower

    // Needs at least one family; fromPattern gives no face without one.
    const std::string& family() const { return families.front(); }
    bool condensed() const { return width < 100; }

    static std::optional<Face> fromPattern(FcPattern* pattern)
    {
        FcBool variable = FcFalse;
        if (FcPatternGetBool(pattern, FC_VARIABLE, 0, &variable) == FcResultMatch && variable)
            return std::nullopt; // a variable font's named instances are listed one by one
        Face face;
        // A face can carry several family names, for instance in different languages. The first
        // index without a value ends the list.
        for (int i = 0;; ++i) {
            std::string family = patternString(pattern, FC_FAMILY, i);
            if (family.empty())
                break;
            face.families.push_back(family);
        }
        if (face.families.empty())
            return std::nullopt;
        face.style = patternString(pattern, FC_STYLE);
        face.fullName = patternString(pattern, FC_FULLNAME);
        face.postScriptName = patternString(pattern, FC_POSTSCRIPT_NAME);
        face.file = patternString(pattern, FC_FILE);
        // A face without a full name gets its family and style, such as "Inter Bold", and one
        // without a PostScript name takes the full name. Both are therefore filled for the lookups
        // and duplicate checks that compare them.
        if (face.fullName.empty())
            face.fullName = face.family() + (face.style.empty() ? "" : " " + face.style);
        if (face.postScriptName.empty())
            face.postScriptName = face.fullName;
        // Fontconfig has a weight scale of its own, with regular at 80 and bold at 200; the
        // conversion gives the OpenType classes used in the rest of the code, here 400 and 700. A
        // pattern without a weight counts as regular.
        double weight = FC_WEIGHT_REGULAR;
        FcPatternGetDouble(pattern, FC_WEIGHT, 0, &weight);
        face.weightClass = static_cast<int>(std::lround(FcWeightToOpenTypeDouble(weight)));
        int slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(pattern, FC_SLANT, 0, &slant);
        // Oblique counts as italic too.
        face.italic = slant != FC_SLANT_ROMAN;
        double width = FC_WIDTH_NORMAL;
        // If neither a double nor an integer can be read, the width stays at the normal 100.
        if (FcPatternGetDouble(pattern, FC_WIDTH, 0, &width) != FcResultMatch) {
            int widthInteger = FC_WIDTH_NORMAL;
            if (FcPatternGetInteger(pattern, FC_WIDTH, 0, &widthInteger) == FcResultMatch)
                width = widthInteger;
        }
        face.width = static_cast<int>(std::lround(width));
        return face;
    }

    // Expects a name already in lower case, since only the stored names are folded here.
    bool hasFamily(const std::string& lowerName) const
    {
        return std::any_of(
            families.begin(), families.end(), [&](auto& f) { return base::asciiLowercase(f) == lowerName; });
    }
};

namespace {

    using Face = Font::Face;

    // The face of `faces` that best stands for `lowerName`: the face of that PostScript name, else the
    // regular face of the family of that name, else the face of that full name.
    const Face* findFace(const std::vector<Face>& faces, const std::string& lowerName)
    {
        for (auto& face : faces) {
            if (base::asciiLowercase(face.postScriptName) == lowerName)
                return &face;
        }
        const Face* best = nullptr;
        // Tuples compare from left to right: upright before italic, then nearness to normal width,
        // then nearness to class 400. An upright condensed bold therefore beats a regular italic
        // of normal width. Among equals the first in the list stays.
        auto distance = [](const Face& face) {
            return std::make_tuple(face.italic, std::abs(face.width - 100), std::abs(face.weightClass - 400));
        };
        for (auto& face : faces) {
            if (face.hasFamily(lowerName) && (!best || distance(face) < distance(*best)))
                best = &face;
        }
        if (best)
            return best;
        for (auto& face : faces) {
            if (base::asciiLowercase(face.fullName) == lowerName)
                return &face;
        }
        return nullptr;
    }

    // The toolkit's font set: a private fontconfig configuration built from known files, the Pango
    // font map over it and the one context layouts are made in.
    class FontLibrary {
    public:
        static FontLibrary& shared()
        {
            static FontLibrary* library = new FontLibrary; // lives as long as the process
            return *library;
        }

        PangoFontMap* fontMap() const { return m_fontMap; }
        PangoContext* context() const { return m_context; }
        // The list is cleared and refilled when files are added, so a pointer or reference into it
        // is good only until the next faceNamed or registerData call.
        const std::vector<Face>& faces() const { return m_faces; }

        // Ranks by slant, then nearness to normal width, then nearness in weight; at equal
        // distance the lighter face wins, so with classes 400 and 500 at hand a request for 450
        // gets 400. A missing italic gives an upright face, which the caller has slanted. Null
        // means the system family has no face at all.
        const Face* systemFace(int weightClass, bool italic) const
        {
            const Face* best = nullptr;
            auto distance = [&](const Face& face) {
                return std::make_tuple(face.italic != italic, std::abs(face.width - 100),
                    std::abs(face.weightClass - weightClass), face.weightClass);
            };
            for (auto& face : m_faces) {
                if (face.family() == m_systemFamily && (!best || distance(face) < distance(*best)))
                    best = &face;
            }
            return best;
        }

        const std::string& systemFamilyName() const { return m_systemFamily; }

        // Asks the loaded faces first, then the registered aliases, then the machine's fonts. Only
        // the last step adds files.
        const Face* faceNamed(const std::string& name)
        {
            std::string lowerName = base::asciiLowercase(name);
            if (lowerName.empty())
                return nullptr;
            if (auto* face = findFace(m_faces, lowerName))
                return face;
            // A family a font file was registered under answers before the machine is asked, so
            // that the name means the same face on every machine.
            if (auto alias = m_familyAliases.find(lowerName); alias != m_familyAliases.end()) {
                // The alias holds a PostScript name rather than a pointer, so it survives a reload
                // of the face list.
                if (auto* face = findFace(m_faces, base::asciiLowercase(alias->second)))
                    return face;
            }
            // Style sheets ask for the same missing families again and again.
            if (m_namesNotOnMachine.count(lowerName) || !addMachineFaces(lowerName)) {
                // Also reached when matching files were found but none could be added. Either way
                // the machine is not asked for this name again, while a font registered later
                // under it still answers, because the loaded faces and aliases are searched first.
                m_namesNotOnMachine.insert(lowerName);
                return nullptr;
            }
            return findFace(m_faces, lowerName);
        }

        // Fontconfig loads fonts by path, so the bytes go to a file named by their SHA-256 and the
        // faces are read back from it. isFont and the names, which are those of the first face,
        // are filled in for readable font data even when `registered` stays false because nothing
        // new was added.
        FontRegistration registerData(const std::vector<uint8_t>& data)
        {
            FontRegistration result;
            if (data.empty() || !ensureTemporaryDirectory())
                return result;
            base::GCharPtr digest(g_compute_checksum_for_data(G_CHECKSUM_SHA256, data.data(), data.size()));
            std::string path = m_temporaryDirectory + "/" + digest.get() + ".font";
            bool written = std::filesystem::exists(path);
            if (!written) {
                if (FILE* file = std::fopen(path.c_str(), "wb")) {
                    written = std::fwrite(data.data(), 1, data.size(), file) == data.size();
                    // The close stands first so that it runs after a short write as well; its
                    // result counts because buffered bytes may reach the disk only then.
                    written = std::fclose(file) == 0 && written;
                }
            }
            if (!written)
                return result;

            FcFontSet* set = FcFontSetCreate();
            // The id -1 asks for all faces in the file, so a font collection yields each of its
            // fonts.
            FcFreeTypeQueryAll(reinterpret_cast<const FcChar8*>(path.c_str()), -1, nullptr, nullptr, set);
            std::vector<Face> newFaces;
            for (int i = 0; i < set->nfont; ++i) {
                if (auto face = Face::fromPattern(set->fonts[i]))
                    newFaces.push_back(*face);
            }
            FcFontSetDestroy(set);
            if (newFaces.empty()) {
                if (!m_registeredFiles.count(path))
                    std::filesystem::remove(path);
                return result;
            }
            result.isFont = true;
            result.familyName = newFaces.front().family();
            result.styleName = newFaces.front().style;
            result.fullName = newFaces.front().fullName;
            result.postScriptName = newFaces.front().postScriptName;

            // The file is passed over only when each of its faces is known by PostScript name; a
            // collection with one new face among known ones is added whole.
            bool allKnown = std::all_of(newFaces.begin(), newFaces.end(), [&](const Face& face) {
                return std::any_of(m_faces.begin(), m_faces.end(),
                    [&](const Face& known) { return known.postScriptName == face.postScriptName; });
            });
            if (allKnown) {
                // The same bytes lead to the same path, so on a repeated registration this is the
                // very file the configuration is using and it must stay. A copy written just now
                // for faces known from elsewhere has no further use.
                if (!m_registeredFiles.count(path))
                    std::filesystem::remove(path);
                return result;
            }
            result.registered = addFile(path);
            if (result.registered) {
                m_registeredFiles.insert(path);
                facesChanged();
            }
            return result;
        }

        // Keeps the face of that PostScript name under a further family name; a later file
        // registered under the same family replaces it.
        void addFamilyAlias(const std::string& family, const std::string& postScriptName)
        {
            // An alias ranks below the names of loaded faces, so registering a file under "Inter"
            // does not displace a loaded Inter family. An empty name on either side is ignored.
            std::string lowerFamily = base::asciiLowercase(family);
            if (!lowerFamily.empty() && !postScriptName.empty())
                m_familyAliases[lowerFamily] = postScriptName;
        }

    private:
        // The rules and the toolkit's files go into the configuration before the font map is built
        // over it. Until then m_fontMap is null, which facesChanged allows for.
        FontLibrary()
        {
            m_config = FcConfigCreate();
            if (!FcConfigParseAndLoadFromMemory(
                    m_config, reinterpret_cast<const FcChar8*>(fontSetRules), FcTrue))
                base::Log::line("ui::Font: the font set's rules did not load");
            addToolkitFonts();
            m_fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
            pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(m_fontMap), m_config);
            // At 72 dots per inch a point is one unit, so a size in points and one in units come
            // out the same.
            pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(m_fontMap), 72);
            m_context = pango_font_map_create_context(m_fontMap);
            base::Owned<cairo_font_options_t, cairo_font_options_destroy> options(
                cairo_font_options_create());
            cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
            cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
            // Together with the unrounded glyph positions below, this keeps advances fractional;
            // otherwise widths would snap to whole units and stop scaling evenly with the size.
            cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
            pango_cairo_context_set_font_options(m_context, options.get());
            pango_cairo_context_set_resolution(m_context, 72);
            pango_context_set_round_glyph_positions(m_context, FALSE);
            // Language and direction are fixed instead of following the locale, which could
            // otherwise change how the same text is shaped.
            pango_context_set_language(m_context, pango_language_from_string("en"));
            pango_context_set_base_dir(m_context, PANGO_DIRECTION_LTR);
            reloadFaces();
        }

        // Loads the packaged files, then checks for upright system faces of classes 400, 500 and
        // 700. If one is missing, the machine's own match for sans-serif becomes the system
        // family.
        void addToolkitFonts()
        {
            std::vector<std::string> files;
            std::error_code error;
            // With the error code, a directory that cannot be opened gives an empty loop instead
            // of an exception.
            for (auto& entry : std::filesystem::directory_iterator(interDirectory, error)) {
                std::string name = entry.path().filename().string();
                if (name.starts_with("Inter-") && name.ends_with(".otf"))
                    files.push_back(entry.path().string());
            }
            // Directory order is unspecified. Sorting keeps the order in which files are added
            // repeatable.
            std::sort(files.begin(), files.end());
            files.push_back(cjkFile);
            for (auto& file : files)
                addFile(file);
            // The check below reads m_faces, and addFile alone does not update it.
            reloadFaces();
            bool complete = true;
            for (int weightClass : { 400, 500, 700 }) {
                complete = complete && std::any_of(m_faces.begin(), m_faces.end(), [&](const Face& face) {
                    return face.family() == systemFamily && face.weightClass == weightClass && !face.italic;
                });
            }
            if (complete)
                return;
            // Without the packaged fonts ("./xq setup" installs them) measurements are not the fixed
            // ones: fall back to the machine's sans-serif font so that text still shows.
            base::Log::line("ui::Font: fonts-inter is missing; text uses the machine's sans-serif font");
            FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
            FcConfig* machine = machineConfig();
            // FcFontMatch expects a pattern that went through both substitutions: the first
            // applies the configuration's rules and aliases, the second fills in what is still
            // unset.
            FcConfigSubstitute(machine, pattern, FcMatchPattern);
            FcDefaultSubstitute(pattern);
            FcResult result;
            if (FcPattern* match = FcFontMatch(machine, pattern, &result)) {
                std::string family = patternString(match, FC_FAMILY);
                FcPatternDestroy(match);
                if (!family.empty()) {
                    addMachineFaces(base::asciiLowercase(family));
                    m_systemFamily = family;
                }
            }
            FcPatternDestroy(pattern);
        }

        // Offers a path to the configuration at most once. The path is recorded before the
        // attempt, so a repeat gives false whether the first try worked or not, and false need not
        // mean an error. Callers refresh the face list after their batch.
        bool addFile(const std::string& file)
        {
            if (!m_files.insert(file).second)
                return false;
            return FcConfigAppFontAddFile(m_config, reinterpret_cast<const FcChar8*>(file.c_str()));
        }

        // Loaded on first need, because it reads the whole machine's font setup; a run whose names
        // are all found in the private set does without it.
        FcConfig* machineConfig()
        {
            if (!m_machineConfig)
                m_machineConfig = FcInitLoadConfigAndFonts();
            return m_machineConfig;
        }

        // Adds the files of the machine's faces that answer to `lowerName` (every face of a family
        // asked for by family name); answers whether any was added.
        bool addMachineFaces(const std::string& lowerName)
        {
            // The set belongs to the configuration, so it is not destroyed here.
            FcFontSet* set = FcConfigGetFonts(machineConfig(), FcSetSystem);
            if (!set)
                return false;
            std::vector<Face> machineFaces;
            for (int i = 0; i < set->nfont; ++i) {
                if (auto face = Face::fromPattern(set->fonts[i]))
                    machineFaces.push_back(*face);
            }
            // Several faces can share one collection file, so the paths are gathered without
            // duplicates.
            std::set<std::string> files;
            for (auto& face : machineFaces) {
                if (face.hasFamily(lowerName))
                    files.insert(face.file);
            }
            // With no family of that name, it may still be a PostScript or full name, which brings
            // in the file of that single face.
            if (files.empty()) {
                if (auto* face = findFace(machineFaces, lowerName))
                    files.insert(face->file);
            }
            bool added = false;
            // addFile stands on the left of the "or" so that it runs for each file, even after one
            // was added.
            for (auto& file : files)
                added = addFile(file) || added;
            if (added)
                facesChanged();
            return added;
        }

        // Must follow any addition made once the font map exists: without the notice, Pango could
        // go on answering from matches it cached for the old set of files.
        void facesChanged()
        {
            reloadFaces();
            if (m_fontMap)
                pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(m_fontMap));
        }

        // Reads the application set, which is where FcConfigAppFontAddFile puts its fonts. The old
        // Face objects are destroyed here.
        void reloadFaces()
        {
            m_faces.clear();
            if (FcFontSet* set = FcConfigGetFonts(m_config, FcSetApplication)) {
                for (int i = 0; i < set->nfont; ++i) {
                    if (auto face = Face::fromPattern(set->fonts[i]))
                        m_faces.push_back(*face);
                }
            }
        }

        // Makes the directory at the first registration and reuses it afterwards. A failure is not
        // remembered, so the next registration tries again.
        bool ensureTemporaryDirectory()
        {
            if (!m_temporaryDirectory.empty())
                return true;
            base::GErrorPtr error;
            base::GCharPtr path(g_dir_make_tmp("xq-fonts-XXXXXX", error.out()));
            if (!path) {
                base::Log::line(
                    std::string("ui::Font: no directory for registered fonts: ") + error->message);
                return false;
            }
            m_temporaryDirectory = path.get();
            // The library itself is never destroyed, so a local static removes the directory at
            // normal process exit. The error code keeps a failed removal from throwing out of the
            // destructor.
            static struct Cleanup {
                std::string directory;
                ~Cleanup()
                {
                    std::error_code ignored;
                    if (!directory.empty())
                        std::filesystem::remove_all(directory, ignored);
                }
            } cleanup;
            cleanup.directory = m_temporaryDirectory;
            return true;
        }

        FcConfig* m_config = nullptr;
        FcConfig* m_machineConfig = nullptr;
        PangoFontMap* m_fontMap = nullptr;
        PangoContext* m_context = nullptr;
        std::vector<Face> m_faces;
        std::set<std::string> m_files;
        // Files in the temporary directory that the configuration uses and that must not be
        // deleted.
        std::set<std::string> m_registeredFiles;
        std::set<std::string> m_namesNotOnMachine;
        std::map<std::string, std::string> m_familyAliases; // lower-cased family to PostScript name
        std::string m_temporaryDirectory;
        std::string m_systemFamily = systemFamily;
    };

    // Shares one Font per size, requested class and slant, so the result must not be changed in
    // place. The key holds the class asked for, not the one found: 400 and 450 can be two entries
    // made from the same face.
    std::shared_ptr<Font> makeSystemFont(double size, int weightClass, bool italic)
    {
        static std::map<std::tuple<double, int, bool>, std::shared_ptr<Font>> cache;
        // Done before the key is built: a NaN in it would break the ordering the map relies on.
        // Zero, negative and infinite sizes share the entry for 0.
        size = size > 0 && std::isfinite(size) ? size : 0;
        auto key = std::make_tuple(size, weightClass, italic);
        if (auto it = cache.find(key); it != cache.end())
            return it->second;
        auto& library = FontLibrary::shared();
        const Face* face = library.systemFace(weightClass, italic);
        if (!face)
            return nullptr;
        auto font = std::make_shared<Font>(*face, size, true, italic);
        cache.emplace(key, font);
        return font;
    }

} // namespace

// Keeps no pointer to `face`, which the next reload may destroy. When `italic` is asked of an
// upright face, the description requests an italic style and the font set's rule slants the
// upright glyphs.
Font::Font(const Face& face, double size, bool system, bool italic)
    : m_family(face.family())
    , m_postScriptName(face.postScriptName)
    , m_size(size > 0 && std::isfinite(size) ? std::min(size, base::limits::maxFontSize) : 0)
    , m_weightClass(face.weightClass)
    , m_italic(italic || face.italic)
    , m_condensed(face.condensed())
    , m_system(system)
    , m_description(pango_font_description_new())
{
    std::string families = m_family;
    auto& library = FontLibrary::shared();
    // The families form a fallback list for characters the first one lacks. The system family is
    // not named twice: a system font gets "Inter,WenQuanYi Micro Hei", another font has its own
    // family in front.
    if (m_family != library.systemFamilyName())
        families += "," + library.systemFamilyName();
    families += std::string(",") + cjkFamily;
    pango_font_description_set_family(m_description, families.c_str());
    pango_font_description_set_weight(m_description, static_cast<PangoWeight>(m_weightClass));
    pango_font_description_set_style(m_description, m_italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    PangoStretch stretch = PANGO_STRETCH_NORMAL;
    // Narrow widths are tested from the narrowest up and wide ones from the widest down, so the
    // first match is the right band: 75 is condensed, 87 semi-condensed, 112 semi-expanded, and
    // 100 stays normal.
    if (face.width <= 50)
        stretch = PANGO_STRETCH_ULTRA_CONDENSED;
    else if (face.width <= 63)
        stretch = PANGO_STRETCH_EXTRA_CONDENSED;
    else if (face.width <= 75)
        stretch = PANGO_STRETCH_CONDENSED;
    else if (face.width < 100)
        stretch = PANGO_STRETCH_SEMI_CONDENSED;
    else if (face.width >= 200)
        stretch = PANGO_STRETCH_ULTRA_EXPANDED;
    else if (face.width >= 150)
        stretch = PANGO_STRETCH_EXTRA_EXPANDED;
    else if (face.width >= 125)
        stretch = PANGO_STRETCH_EXPANDED;
    else if (face.width > 100)
        stretch = PANGO_STRETCH_SEMI_EXPANDED;
    pango_font_description_set_stretch(m_description, stretch);
    // Pango counts 1024 to the unit, so size 16 is stored as 16384.
    pango_font_description_set_absolute_size(m_description, m_size * PANGO_SCALE);
}

Font::~Font()
{
    pango_font_description_free(m_description);
}

std::shared_ptr<Font> Font::systemFont(double size, double weight)
{
    return makeSystemFont(size, weightClassForWeight(weight), false);
}

std::shared_ptr<Font> Font::boldSystemFont(double size)
{
    return makeSystemFont(size, 700, false);
}

std::shared_ptr<Font> Font::italicSystemFont(double size)
{
    return makeSystemFont(size, 400, true);
}

std::string Font::systemFamilyName()
{
    return FontLibrary::shared().systemFamilyName();
}

// Makes a new Font on each call. A name that leads to the system family still counts as a system
// font, so withSize may later answer with a shared one.
std::shared_ptr<Font> Font::fontWithName(const std::string& name, double size)
{
    auto& library = FontLibrary::shared();
    const Face* face = library.faceNamed(name);
    if (!face)
        return nullptr;
    return std::make_shared<Font>(*face, size, face->family() == library.systemFamilyName(), false);
}

// The set sorts the names and drops repeats. A machine family shows up only after a lookup has
// added its files.
std::vector<std::string> Font::familyNames()
{
    std::set<std::string> names;
    for (auto& face : FontLibrary::shared().faces())
        names.insert(face.family());
    return { names.begin(), names.end() };
}

// Lists loaded faces by weight, upright before italic, narrow before wide, with the PostScript
// name settling ties. The machine is not searched, so a family not loaded yet gives an empty list.
std::vector<std::string> Font::fontNamesForFamily(const std::string& family)
{
    std::string lowerName = base::asciiLowercase(family);
    std::vector<const Face*> faces;
    for (auto& face : FontLibrary::shared().faces()) {
        if (base::asciiLowercase(face.family()) == lowerName)
            faces.push_back(&face);
    }
    std::sort(faces.begin(), faces.end(), [](const Face* a, const Face* b) {
        return std::make_tuple(a->weightClass, a->italic, a->width, a->postScriptName)
            < std::make_tuple(b->weightClass, b->italic, b->width, b->postScriptName);
    });
    std::vector<std::string> names;
    for (auto* face : faces) {
        // A linear search instead of a set, which would lose the order just made.
        if (std::find(names.begin(), names.end(), face->postScriptName) == names.end())
            names.push_back(face->postScriptName);
    }
    return names;
}

FontRegistration Font::registerFont(const std::vector<uint8_t>& data)
{
    return FontLibrary::shared().registerData(data);
}

FontRegistration Font::registerFont(const std::vector<uint8_t>& data, const std::string& family)
{
    auto& library = FontLibrary::shared();
    FontRegistration registration = library.registerData(data);
    // Tests isFont rather than `registered`: a face that was known already must still answer to
    // the new family name.
    if (registration.isFont)
        library.addFamilyAlias(family, registration.postScriptName);
    return registration;
}

PangoContext* Font::pangoContext()
{
    return FontLibrary::shared().context();
}

// Derived from the face's class, not from the weight once asked for: a font requested at 0.25 and
// given a face of class 500 reads back as 0.23.
double Font::weight() const
{
    return weightForWeightClass(m_weightClass);
}

void Font::loadMetrics() const
{
    if (m_metricsLoaded)
        return;
    // Set before loading, so a font that fails to load is not tried again and its metrics keep
    // their initial values.
    m_metricsLoaded = true;
    auto& library = FontLibrary::shared();
    auto font = base::GRef<PangoFont>::adopt(
        pango_font_map_load_font(library.fontMap(), library.context(), m_description));
    if (!font)
        return;
    base::Owned<PangoFontMetrics, pango_font_metrics_unref> metrics(
        pango_font_get_metrics(font.get(), nullptr));
    m_ascender = pango_font_metrics_get_ascent(metrics.get()) / double(PANGO_SCALE);
    // Pango reports the descent as a positive number, and it is stored negative here. Leading is
    // what the line height has beyond ascent and descent: 15, 4 and a height of 20 give a
    // descender of -4 and a leading of 1. A smaller height gives 0.
    m_descender = -pango_font_metrics_get_descent(metrics.get()) / double(PANGO_SCALE);
    double height = pango_font_metrics_get_height(metrics.get()) / double(PANGO_SCALE);
    m_leading = std::max(0.0, height - m_ascender + m_descender);

    // Cap and x heights come from the face's own tables, read in font units.
    hb_font_t* hbFont = pango_font_get_hb_font(font.get());
    // The HarfBuzz font and its face are borrowed from the Pango font, so neither is released
    // here.
    hb_face_t* face = hbFont ? hb_font_get_face(hbFont) : nullptr;
    if (face) {
        unsigned unitsPerEm = hb_face_get_upem(face);
        // A separate font scaled to the em size returns plain font units, free of the scale Pango
        // set. With 2048 units per em, a cap height of 1490 at size 16 becomes 1490 * 16 / 2048,
        // about 11.64. A face without the value leaves the field as it was.
        base::Owned<hb_font_t, hb_font_destroy> unscaled(hb_font_create(face));
        hb_font_set_scale(unscaled.get(), static_cast<int>(unitsPerEm), static_cast<int>(unitsPerEm));
        hb_position_t value = 0;
        if (hb_ot_metrics_get_position(unscaled.get(), HB_OT_METRICS_TAG_CAP_HEIGHT, &value))
            m_capHeight = value * m_size / unitsPerEm;
        if (hb_ot_metrics_get_position(unscaled.get(), HB_OT_METRICS_TAG_X_HEIGHT, &value))
            m_xHeight = value * m_size / unitsPerEm;
    }
}

double Font::ascender() const
{
    loadMetrics();
    return m_ascender;
}

double Font::descender() const
{
    loadMetrics();
    return m_descender;
}

double Font::leading() const
{
    loadMetrics();
    return m_leading;
}

double Font::lineHeight() const
{
    loadMetrics();
    // The descender is negative, so subtracting it adds: 15 + 4 + 1 = 20.
    return m_ascender - m_descender + m_leading;
}

double Font::capHeight() const
{
    loadMetrics();
    return m_capHeight;
}

double Font::xHeight() const
{
    loadMetrics();
    return m_xHeight;
}

std::shared_ptr<Font> Font::withSize(double size) const
{
    // The shared cache is keyed by size, class and slant alone, so a condensed font or one with
    // features or small caps has to be rebuilt from its own face.
    if (m_system && !m_condensed && m_features.empty() && !isSmallCaps())
        return makeSystemFont(size, m_weightClass, m_italic);
    auto* face = FontLibrary::shared().faceNamed(m_postScriptName);
    if (!face)
        return nullptr;
    // Slanting is asked for again only where the face is upright; a true italic face brings the
    // trait itself.
    bool synthesisedItalic = m_italic && !face->italic;
    return keepingFeatures(std::make_shared<Font>(*face, size, m_system, synthesisedItalic));
}

// Gives null unless the tag is four ASCII letters or digits, because it is pasted into a
// comma-separated feature list where other characters could change the meaning.
std::shared_ptr<Font> Font::withFeature(const std::string& tag) const
{
    auto isTagLetter = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    if (tag.size() != 4 || !std::all_of(tag.begin(), tag.end(), isTagLetter))
        return nullptr;
    auto* face = FontLibrary::shared().faceNamed(m_postScriptName);
    if (!face)
        return nullptr;
    // A font of its own, never one of the shared system fonts changed in place.
    auto font = keepingFeatures(std::make_shared<Font>(*face, m_size, m_system, m_italic && !face->italic));
    // Small caps travel in the description's variant, where isSmallCaps reads them, and not in the
    // feature list.
    if (tag == "smcp") {
        pango_font_description_set_variant(font->m_description, PANGO_VARIANT_SMALL_CAPS);
    } else if (font->m_features.find(tag + "=1") == std::string::npos) {
        // Adding "zero" to "tnum=1" gives "tnum=1,zero=1"; a tag already switched on is not added
        // twice.
        font->m_features += (font->m_features.empty() ? "" : ",") + tag + "=1";
    }
    return font;
}

bool Font::isSmallCaps() const
{
    return pango_font_description_get_variant(m_description) == PANGO_VARIANT_SMALL_CAPS;
}

// Changes the font it is given, so it must be passed a newly made one, never one from the system
// font cache.
std::shared_ptr<Font> Font::keepingFeatures(std::shared_ptr<Font> font) const
{
    if (!font)
        return font;
    font->m_features = m_features;
    pango_font_description_set_variant(font->m_description, pango_font_description_get_variant(m_description));
    return font;
}

// Searches the loaded faces of this font's family by slant, then condensed or not, then nearest
// weight, the lighter one on a tie. A family without a condensed face gives a wider one, while a
// missing italic is made by slanting. Null means no loaded face has this family.
std::shared_ptr<Font> Font::withTraits(bool italic, bool condensed) const
{
    auto& library = FontLibrary::shared();
    const Face* best = nullptr;
    auto distance = [&](const Face& face) {
        return std::make_tuple(face.italic != italic, face.condensed() != condensed,
            std::abs(face.weightClass - m_weightClass), face.weightClass);
    };
    for (auto& face : library.faces()) {
        if (face.family() == m_family && (!best || distance(face) < distance(*best)))
            best = &face;
    }
    if (!best)
        return nullptr;
    return keepingFeatures(std::make_shared<Font>(*best, m_size, m_system, italic && !best->italic));
}

// The description covers the family list, weight, style, stretch, size and variant; the feature
// list is kept outside it and is compared separately.
bool Font::isEqual(const Font& other) const
{
    return pango_font_description_equal(m_description, other.m_description) && m_features == other.m_features;
}

} // namespace ui
