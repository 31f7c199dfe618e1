/*
 * Builds every user-facing message the platform needs as Russian text. Fixed sentences are chosen
 * by a switch over a failure kind, and other sentences splice a file or folder name between
 * guillemets through the local quoted helper. A failure value that matches no case falls out of
 * its switch and yields an empty text. already_running puts a generic word in place of an empty
 * product name.
 */
#include "texts.h"

namespace platform::texts {
namespace {

// The name goes in as it stands, with nothing escaped or trimmed, so an empty name gives just the
// two guillemets.
std::string quoted(std::string_view text) { return "«" + std::string(text) + "»"; }

}  // namespace

// Every case returns a string literal, which has static storage, so the returned view stays valid
// after the call.
std::string_view connection_failure(ConnectionFailure failure) {
    switch (failure) {
    case ConnectionFailure::no_connection:
        return "Не удаётся соединиться с сервером. Проверьте подключение к сети.";
    case ConnectionFailure::untrusted_certificate:
        return "Сертификат сервера не вызывает доверия, поэтому соединение не установлено: "
               "оно было бы небезопасным.";
    case ConnectionFailure::unknown_name:
        return "Сервер с таким именем не найден. Проверьте подключение к сети и адрес сервера.";
    case ConnectionFailure::no_answer:
        return "Сервер не отвечает.";
    }
    // Reached only when failure matches none of the cases above, for example a value cast from an
    // integer; the caller then gets an empty view.
    return "";
}

std::string file_saved(std::string_view name, std::string_view folder) {
    return "Файл " + quoted(name) + " сохранён в папке " + quoted(folder) + ".";
}

std::string another_download(std::string_view name) {
    return "Страница хочет скачать ещё один файл: " + quoted(name) + ".";
}

std::string file_not_saved(std::string_view name) { return "Не удалось сохранить файл " + quoted(name) + "."; }

// Only no_folder, not_a_folder, not_allowed and names_taken put folder into the sentence; the
// other cases ignore it.
std::string save_failure(SaveFailure failure, std::string_view folder) {
    switch (failure) {
    case SaveFailure::no_folder:
        return "Папку " + quoted(folder) + " не удалось создать.";
    case SaveFailure::not_a_folder:
        return quoted(folder) + " — это файл, а не папка.";
    case SaveFailure::not_allowed:
        return "Нет прав на запись в папку " + quoted(folder) + ".";
    case SaveFailure::disk_full:
        return "На диске не хватает места.";
    case SaveFailure::names_taken:
        return "В папке " + quoted(folder) + " заняты все имена для этого файла.";
    case SaveFailure::connection_lost:
        return "Связь с сервером прервалась.";
    case SaveFailure::write_failed:
        return "Файл не удалось записать на диск.";
    }
    return "";
}

// An empty product gives "Программа уже запущена и не отвечает.", which is the text the
// one-instance test expects when the manifest has no product name.
std::string already_running(std::string_view product) {
    return (product.empty() ? std::string("Программа") : std::string(product)) + " уже запущена и не отвечает.";
}

}  // namespace platform::texts
