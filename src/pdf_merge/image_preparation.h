#pragma once
// The pictures of a merge list prepared on a few threads (read, checked,
// decoded, filtered and deflated) while the document takes them in list order:
// the output is the same as one after another, only sooner.
#include "image_embedding.h"

#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace ombrix::pdf_merge {

// A few threads: pictures are prepared two or more at a time, the machine
// keeps a core for everything else where it has more than two.
int defaultImageWorkers();

class ImagePreparation {
public:
    // Starts on every picture among `files` (told by extension), in list order,
    // on up to `workers` threads; with one worker or none each picture is
    // prepared when it is taken.
    ImagePreparation(const QStringList &files, int workers);
    // Waits for the pictures under way; the rest are not started.
    ~ImagePreparation();
    ImagePreparation(const ImagePreparation &) = delete;
    ImagePreparation &operator=(const ImagePreparation &) = delete;

    // The picture at `index` of the list once it is ready; throws its failure.
    PreparedImage take(int index);

private:
    struct Slot {
        std::optional<PreparedImage> image;
        std::exception_ptr failure;
        bool done = false;
    };
    void work();

    const QStringList m_files;
    std::vector<int> m_pictures; // indexes into m_files, in list order
    std::vector<Slot> m_slots;   // one per file
    std::atomic<size_t> m_next{0};
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::vector<std::thread> m_threads;
    ImageScratch m_scratch; // for pictures prepared when taken (no threads)
};

} // namespace ombrix::pdf_merge
