/*
 * Turns a save failure into the Russian sentence the user reads. Where the folder is the cause,
 * the sentence names the download folder in «» quotes.
 */
#include "platform/downloads/save_failure.h"

namespace platform {

std::string describe(SaveFailure failure, std::string_view folder) {
    const std::string quoted = "«" + std::string(folder) + "»";
    switch (failure) {
    case SaveFailure::no_folder:
        return "Папку " + quoted + " не удалось создать.";
    case SaveFailure::not_a_folder:
        return quoted + " — это файл, а не папка.";
    case SaveFailure::not_allowed:
        return "Нет прав на запись в папку " + quoted + ".";
    case SaveFailure::disk_full:
        return "На диске не хватает места.";
    case SaveFailure::names_taken:
        return "В папке " + quoted + " заняты все имена для этого файла.";
    case SaveFailure::connection_lost:
        return "Связь с сервером прервалась.";
    case SaveFailure::write_failed:
        return "Файл не удалось записать на диск.";
    }
    // Reached only for a value outside the enum's cases, which yields an empty message.
    return "";
}

}  // namespace platform
