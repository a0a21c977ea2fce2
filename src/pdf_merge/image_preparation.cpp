/*
 * Workers claim pictures through an atomic counter and leave each result or exception in the slot
 * of its file; take() waits for that slot and moves the picture out. Without threads, take()
 * prepares the picture itself. Callers must take pictures in list order and stop at the first
 * exception, since later slots may never be filled.
 */
#include "image_preparation.h"

#include "file_list.h"

#include <QThread>

#include <algorithm>

namespace ombrix::pdf_merge {

int defaultImageWorkers()
{
    const int cores = QThread::idealThreadCount();
    // Eight cores give 7, clamped to 4; four give 3; two give 2.
    return std::clamp(cores > 2 ? cores - 1 : cores, 1, 4);
}

ImagePreparation::ImagePreparation(const QStringList &files, int workers) : m_files(files)
{
    for (int i = 0; i < int(files.size()); ++i) {
        if (isImageExtension(_extensionOf(files.at(i))))
            m_pictures.push_back(i);
    }
    m_slots.resize(size_t(files.size()));
    const int threads = std::min(workers, int(m_pictures.size()));
    if (threads <= 1)
        return;
    // Started last: workers read m_pictures without a lock, so it must not change from here on.
    for (int t = 0; t < threads; ++t)
        m_threads.emplace_back([this] { work(); });
}

ImagePreparation::~ImagePreparation()
{
    m_stop = true;
    for (std::thread &t : m_threads)
        t.join();
}

void ImagePreparation::work()
{
    ImageScratch scratch;
    for (;;) {
        // Taken in list order, so every picture before a failed one has been started.
        const size_t k = m_next.fetch_add(1);
        if (k >= m_pictures.size() || m_stop)
            return;
        const int index = m_pictures[k];
        Slot result;
        // An exception leaving a thread would end the program, so it is kept for take() to
        // rethrow.
        try {
            result.image = prepareImage(m_files.at(index), scratch);
        } catch (...) {
            result.failure = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            Slot &slot = m_slots[size_t(index)];
            slot.image = std::move(result.image);
            slot.failure = result.failure;
            slot.done = true;
            if (slot.failure)
                m_stop = true; // the run ends at this picture: nothing after it is needed
        }
        m_ready.notify_all();
    }
}

PreparedImage ImagePreparation::take(int index)
{
    if (m_threads.empty())
        return prepareImage(m_files.at(index), m_scratch);
    std::unique_lock<std::mutex> lock(m_mutex);
    Slot &slot = m_slots[size_t(index)];
    m_ready.wait(lock, [&] { return slot.done; });
    if (slot.failure)
        std::rethrow_exception(slot.failure);
    // The slot stays done but empty, so each picture can be taken only once.
    PreparedImage image = std::move(*slot.image);
    slot.image.reset();
    return image;
}

} // namespace ombrix::pdf_merge
