/*
 * Finds the movie decoder's shared library, loads it with dlopen and hands out its function table.
 * One process-wide Loader holds the result, and its mutex is held through the whole load, so a
 * caller arriving meanwhile waits and then gets the same answer. The preload thread simply calls
 * MovieCodec early, and a path set later clears the result so that the next call searches again.
 */
#include "platform/dshow/MovieModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace dshow {
namespace {

constexpr char kModuleFile[] = "gloam_movie.so";

struct Loader {
    std::mutex mu;
    bool tried = false;
    const GloamMovieApi* api = nullptr;
    std::string path;  // SetMovieModulePath's
    std::thread preload;

    // Destroying a std::thread that is still joinable ends the program, so a preload is waited for
    // at exit.
    ~Loader() {
        if (preload.joinable()) preload.join();
    }
};

Loader& TheLoader() {
    static Loader loader;
    return loader;
}

std::string ProgramFolder() {
    std::vector<char> buffer(4096);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return {};
    // readlink writes no terminating zero, so the length comes from n; "/opt/game/play" gives
    // "/opt/game".
    const std::string exe(buffer.data(), static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

// The files to try, in order.
std::vector<std::string> Candidates(const std::string& chosen) {
    if (!chosen.empty()) return {chosen};
    if (const char* env = std::getenv("GLOAM_MOVIE_MODULE"); env != nullptr && *env != '\0') return {env};
    std::vector<std::string> paths;
    if (const std::string folder = ProgramFolder(); !folder.empty()) paths.push_back(folder + "/" + kModuleFile);
#ifdef GLOAM_MOVIE_MODULE_BUILT
    paths.push_back(GLOAM_MOVIE_MODULE_BUILT);
#endif
    return paths;
}

const GloamMovieApi* Load(const std::string& chosen) {
    std::string why = "no place to look for it";
    std::string tried;
    for (const std::string& path : Candidates(chosen)) {
        tried += (tried.empty() ? "" : ", ") + path;
        if (access(path.c_str(), F_OK) != 0) {
            why = "not found";
            continue;
        }
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            const char* error = dlerror();
            why = error != nullptr ? error : "dlopen failed";
            continue;
        }
        auto entry = reinterpret_cast<GloamMovieEntry>(dlsym(module, GLOAM_MOVIE_ENTRY));
        const GloamMovieApi* api = entry != nullptr ? entry(GLOAM_MOVIE_API_VERSION) : nullptr;
        // The module stays open on success, since the table and its functions lie inside it.
        if (api != nullptr) return api;
        why = path + " is not a movie decoder of this version";
        dlclose(module);
    }
    std::fprintf(stderr, "dshow: cannot load the movie decoder module (%s): %s; movies will not play\n",
                 tried.c_str(), why.c_str());
    return nullptr;
}

}  // namespace

const GloamMovieApi* MovieCodec() {
    Loader& loader = TheLoader();
    std::lock_guard lock(loader.mu);
    if (!loader.tried) {
        loader.api = Load(loader.path);
        // Set after a failure too, so a null result is kept and the search and its log line are
        // not repeated.
        loader.tried = true;
    }
    return loader.api;
}

void PreloadMovieCodec() {
    Loader& loader = TheLoader();
    std::lock_guard lock(loader.mu);
    if (loader.tried || loader.preload.joinable()) return;
    loader.preload = std::thread([] { MovieCodec(); });
}

void SetMovieModulePath(const std::string& path) {
    Loader& loader = TheLoader();
    std::thread preload;
    {
        // The thread is moved out under the lock but joined without it: it needs the same mutex in
        // MovieCodec, and joining while holding that would deadlock.
        std::lock_guard lock(loader.mu);
        preload = std::move(loader.preload);
    }
    if (preload.joinable()) preload.join();
    std::lock_guard lock(loader.mu);
    loader.path = path;
    loader.tried = false;
    loader.api = nullptr;
}

}  // namespace dshow
