/* A stand-in for a wlroots compositor's screencopy on a socket of a test's
 * own: one output ("FAKE-1", WIDTH x HEIGHT at scale SCALE), wl_shm, and
 * zwlr_screencopy_manager_v1 version 3 whose frames answer in turn:
 *   ok       the pattern below, XRGB8888, top-down
 *   abgr     the same in XBGR8888 (red first in memory)
 *   yinvert  the rows stored bottom-up, with the y_invert flag
 *   failed   the frame's failed event
 * The last answer repeats. Pixel (x, y) is 0xFF000000 | x << 16 | y << 8 |
 * (x + y) & 0xFF; the stride has 64 spare bytes per row.
 *
 *   fake_screencopy SOCKET WIDTH HEIGHT SCALE ANSWER[,ANSWER...]
 *
 * Prints "ready" on standard output once it listens. */
#include "wlr-screencopy-unstable-v1-server-protocol.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wayland-server.h>

static int width, height, scale;
static char answers[16][16];
static int answerCount, nextAnswer;

static const char *takeAnswer(void)
{
    const char *a = answers[nextAnswer];
    if (nextAnswer + 1 < answerCount)
        ++nextAnswer;
    return a;
}

static uint32_t patternAt(int x, int y) { return 0xFF000000u | (uint32_t)(x & 0xFF) << 16 | (uint32_t)(y & 0xFF) << 8 | (uint32_t)((x + y) & 0xFF); }

struct frame {
    struct wl_resource *resource;
    int used;
};

static void frameCopy(struct wl_client *client, struct wl_resource *resource, struct wl_resource *buffer)
{
    (void)client;
    struct frame *f = wl_resource_get_user_data(resource);
    const char *answer = takeAnswer();
    if (f->used) {
        wl_resource_post_error(resource, ZWLR_SCREENCOPY_FRAME_V1_ERROR_ALREADY_USED, "frame already used");
        return;
    }
    f->used = 1;
    if (strcmp(answer, "failed") == 0) {
        zwlr_screencopy_frame_v1_send_failed(resource);
        return;
    }
    struct wl_shm_buffer *shm = wl_shm_buffer_get(buffer);
    if (!shm || wl_shm_buffer_get_width(shm) != width || wl_shm_buffer_get_height(shm) != height) {
        wl_resource_post_error(resource, ZWLR_SCREENCOPY_FRAME_V1_ERROR_INVALID_BUFFER, "wrong buffer");
        return;
    }
    const int stride = wl_shm_buffer_get_stride(shm);
    const int abgr = strcmp(answer, "abgr") == 0, invert = strcmp(answer, "yinvert") == 0;
    wl_shm_buffer_begin_access(shm);
    uint8_t *data = wl_shm_buffer_get_data(shm);
    for (int y = 0; y < height; ++y) {
        uint8_t *row = data + (size_t)(invert ? height - 1 - y : y) * (size_t)stride;
        for (int x = 0; x < width; ++x) {
            const uint32_t p = patternAt(x, y);
            uint8_t *px = row + 4 * x;
            const uint8_t r = (uint8_t)(p >> 16), g = (uint8_t)(p >> 8), b = (uint8_t)p;
            /* The X byte holds rubbish, as it may on a real compositor. */
            if (abgr) { px[0] = r; px[1] = g; px[2] = b; px[3] = 0x5A; }
            else { px[0] = b; px[1] = g; px[2] = r; px[3] = 0x5A; }
        }
    }
    wl_shm_buffer_end_access(shm);
    zwlr_screencopy_frame_v1_send_flags(resource, invert ? ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT : 0);
    zwlr_screencopy_frame_v1_send_ready(resource, 0, 1, 0);
}

static void frameDestroy(struct wl_client *client, struct wl_resource *resource)
{
    (void)client;
    wl_resource_destroy(resource);
}

static const struct zwlr_screencopy_frame_v1_interface frameImpl = {frameCopy, frameDestroy, frameCopy};

static void frameGone(struct wl_resource *resource) { free(wl_resource_get_user_data(resource)); }

static void captureOutput(struct wl_client *client, struct wl_resource *manager, uint32_t id, int32_t cursor,
                          struct wl_resource *output)
{
    (void)cursor;
    (void)output;
    struct frame *f = calloc(1, sizeof *f);
    f->resource = wl_resource_create(client, &zwlr_screencopy_frame_v1_interface, wl_resource_get_version(manager), id);
    wl_resource_set_implementation(f->resource, &frameImpl, f, frameGone);
    /* Which format this frame will have is known only at copy time, so it
     * offers the one of the answer due next. */
    const char *next = answers[nextAnswer];
    const uint32_t format = strcmp(next, "abgr") == 0 ? WL_SHM_FORMAT_XBGR8888 : WL_SHM_FORMAT_XRGB8888;
    zwlr_screencopy_frame_v1_send_buffer(f->resource, format, (uint32_t)width, (uint32_t)height,
                                         (uint32_t)(width * 4 + 64));
    if (wl_resource_get_version(f->resource) >= 3)
        zwlr_screencopy_frame_v1_send_buffer_done(f->resource);
}

static void captureRegion(struct wl_client *client, struct wl_resource *manager, uint32_t id, int32_t cursor,
                          struct wl_resource *output, int32_t x, int32_t y, int32_t w, int32_t h)
{
    (void)x; (void)y; (void)w; (void)h;
    captureOutput(client, manager, id, cursor, output);
}

static void managerDestroy(struct wl_client *client, struct wl_resource *resource)
{
    (void)client;
    wl_resource_destroy(resource);
}

static const struct zwlr_screencopy_manager_v1_interface managerImpl = {captureOutput, captureRegion, managerDestroy};

static void bindManager(struct wl_client *client, void *data, uint32_t version, uint32_t id)
{
    (void)data;
    struct wl_resource *r = wl_resource_create(client, &zwlr_screencopy_manager_v1_interface, (int)version, id);
    wl_resource_set_implementation(r, &managerImpl, NULL, NULL);
}

static void outputRelease(struct wl_client *client, struct wl_resource *resource)
{
    (void)client;
    wl_resource_destroy(resource);
}

static const struct wl_output_interface outputImpl = {outputRelease};

static void bindOutput(struct wl_client *client, void *data, uint32_t version, uint32_t id)
{
    (void)data;
    struct wl_resource *r = wl_resource_create(client, &wl_output_interface, (int)version, id);
    wl_resource_set_implementation(r, &outputImpl, NULL, NULL);
    wl_output_send_geometry(r, 0, 0, 300, 200, WL_OUTPUT_SUBPIXEL_UNKNOWN, "Ombrix", "Stand-in",
                            WL_OUTPUT_TRANSFORM_NORMAL);
    wl_output_send_mode(r, WL_OUTPUT_MODE_CURRENT, width, height, 60000);
    if (version >= 2)
        wl_output_send_scale(r, scale);
    if (version >= 4)
        wl_output_send_name(r, "FAKE-1");
    if (version >= 2)
        wl_output_send_done(r);
}

int main(int argc, char **argv)
{
    if (argc != 6) {
        fprintf(stderr, "usage: fake_screencopy SOCKET WIDTH HEIGHT SCALE ANSWERS\n");
        return 2;
    }
    width = atoi(argv[2]);
    height = atoi(argv[3]);
    scale = atoi(argv[4]);
    for (char *a = strtok(argv[5], ","); a && answerCount < 16; a = strtok(NULL, ","))
        snprintf(answers[answerCount++], sizeof answers[0], "%s", a);
    if (answerCount == 0)
        snprintf(answers[answerCount++], sizeof answers[0], "ok");
    struct wl_display *display = wl_display_create();
    if (wl_display_add_socket(display, argv[1]) != 0) {
        fprintf(stderr, "fake_screencopy: cannot listen on %s\n", argv[1]);
        return 1;
    }
    wl_display_init_shm(display);
    wl_display_add_shm_format(display, WL_SHM_FORMAT_XBGR8888);
    wl_global_create(display, &wl_output_interface, 4, NULL, bindOutput);
    wl_global_create(display, &zwlr_screencopy_manager_v1_interface, 3, NULL, bindManager);
    printf("ready\n");
    fflush(stdout);
    wl_display_run(display);
    wl_display_destroy(display);
    return 0;
}
