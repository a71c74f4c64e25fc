#include "form_description.h"

#include <initializer_list>

namespace frontend {

namespace {

// The parts one after the other. (Appended, not added: GCC 12 warns wrongly about some chains of
// string additions.)
std::string join(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (const std::string_view part : parts) {
        out += part;
    }
    return out;
}

}  // namespace

std::vector<std::string> SchemeNames(const ImageList& il) {
    std::vector<std::string> names;
    for (int position = 1; position <= il.count(); ++position) {
        const std::string& key = il.at(position).key;
        if (key.starts_with("B ")) {
            names.push_back(key.substr(2));
        }
    }
    return names;
}

std::vector<std::string> MaskNames(const ImageList& ilm) {
    std::vector<std::string> names;
    for (int position = 1; position <= ilm.count(); ++position) {
        names.push_back(ilm.at(position).key);
    }
    return names;
}

std::string MissingSchemeMessage(std::string_view scheme) {
    return join({"Die Farbe \"", scheme, "\" fehlt in der Liste der Farben."});
}

std::string MissingMaskMessage(std::string_view mask) {
    return join({"Die Maske \"", mask, "\" fehlt in der Liste der Masken."});
}

std::string FolderNotCurrentMessage(std::string_view folder) {
    return join({"Der Ordner \"", folder, "\" kann nicht zum aktuellen Ordner werden."});
}

std::string LibraryPathNotAbsoluteMessage(std::string_view path) {
    return join({"Die Bibliothek \"", path, "\" hat keinen absoluten Pfad."});
}

std::string LibraryNotLoadedMessage(std::string_view path, std::string_view why) {
    return join({"Die Bibliothek \"", path, "\" kann nicht geladen werden: ", why});
}

std::string RoutineMissingMessage(std::string_view path, std::string_view routine) {
    return join({"Die Bibliothek \"", path, "\" enthält die Routine \"", routine, "\" nicht."});
}

}  // namespace frontend
