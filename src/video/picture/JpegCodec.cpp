#include "video/picture/JpegCodec.h"

#include "app/ThreadLog.h"
#include "platform/StringFormat.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <exception>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <utility>

#include <jerror.h>
#include <jpeglib.h>

// Everything between a setjmp and its longjmp below is C: library calls and plain
// structures. The jump only ever skips library frames and the callbacks of this file,
// which hold no C++ object when they jump.

namespace {

constexpr std::size_t kSourceStep = 4096;

// The calling thread's route takes the lines (a camera's receive thread folds them per
// camera); other threads write them to the application log.
void LogLine(const char* text) noexcept {
    try {
        ThreadLog::Write(text);
    } catch (...) {
    }
}

// The library's messages differ in their numbers from picture to picture: a camera's
// route folds them all as one kind.
constexpr const char* kMessageKind = "JpegLib: messages";

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    JpegCodec::Refusal* refusal = nullptr;  // decodes only
};

thread_local JpegCodec::Refusal t_lastRefusal = JpegCodec::Refusal::None;

void OutputMessage(j_common_ptr cinfo) {
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    try {
        ThreadLog::WriteKind(kMessageKind, StrFormat("JpegLib: %s", message));
    } catch (...) {
    }
}

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
    (*cinfo->err->output_message)(cinfo);
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void InstallErrorManager(ErrorManager& err) {
    jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.pub.output_message = OutputMessage;
}

struct MemorySource {
    jpeg_source_mgr pub;
    const JOCTET* data;
    std::size_t size;
    boolean startOfFile;
    JOCTET endMarker[2];
};

void InitSource(j_decompress_ptr cinfo) { reinterpret_cast<MemorySource*>(cinfo->src)->startOfFile = TRUE; }

boolean FillInputBuffer(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<MemorySource*>(cinfo->src);
    if (src->size == 0) {
        if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->endMarker[0] = 0xFF;
        src->endMarker[1] = JPEG_EOI;
        src->pub.next_input_byte = src->endMarker;
        src->pub.bytes_in_buffer = 2;
        return TRUE;
    }
    const std::size_t n = std::min(kSourceStep, src->size);
    src->pub.next_input_byte = src->data;
    src->pub.bytes_in_buffer = n;
    src->data += n;
    src->size -= n;
    src->startOfFile = FALSE;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* src = cinfo->src;
    while (static_cast<unsigned long>(count) > src->bytes_in_buffer) {
        count -= static_cast<long>(src->bytes_in_buffer);
        (*src->fill_input_buffer)(cinfo);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= static_cast<std::size_t>(count);
}

void TermSource(j_decompress_ptr) {}

// Output: CMYK is read as CMYK and turned into colour here, since the library has no
// conversion from it; everything else is converted by the library.
struct DecodeJob {
    jpeg_decompress_struct* cinfo;
    ErrorManager* err;
    const std::uint8_t* data;
    std::size_t size;
    const JpegCodec::DecodeOptions* options;
    JpegCodec::DecodeSink* sink;
    JpegCodec::DecodeInfo info;
};

// One decompressor per thread, made on its first decode and reset after each one, so
// that it is not made anew for every frame. A decode started while the thread's own
// one runs (from a sink) gets an object of its own.
struct Decompressor {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    jpeg_progress_mgr progress{};
    bool created = false;
    bool busy = false;
    int forgottenTables = 0;  // still in the object's permanent pool
    Decompressor() = default;
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
    ~Decompressor() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

int BytesPerPixel(JpegCodec::PixelFormat format) { return format == JpegCodec::PixelFormat::Bgrx32 ? 4 : 3; }

// Adobe's CMYK pictures store the inks inverted; the others as they are.
void CmykToColour(const JSAMPLE* in, std::uint8_t* out, int width, int bytesPerPixel, bool inverted) {
    for (int x = 0; x < width; ++x, in += 4, out += bytesPerPixel) {
        unsigned c = in[0], m = in[1], y = in[2], k = in[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        out[0] = static_cast<std::uint8_t>(y * k / 255);
        out[1] = static_cast<std::uint8_t>(m * k / 255);
        out[2] = static_cast<std::uint8_t>(c * k / 255);
        if (bytesPerPixel == 4) out[3] = 0xFF;
    }
}

void MirrorRow(std::uint8_t* row, int width, int bytesPerPixel) {
    std::uint8_t* left = row;
    std::uint8_t* right = row + static_cast<std::size_t>(width - 1) * bytesPerPixel;
    for (; left < right; left += bytesPerPixel, right -= bytesPerPixel) std::swap_ranges(left, left + bytesPerPixel, right);
}

void ChooseScale(jpeg_decompress_struct& cinfo, int coverWidth, int coverHeight) {
    cinfo.scale_num = 1;
    cinfo.scale_denom = static_cast<unsigned>(JpegCodec::CoverScale(static_cast<int>(cinfo.image_width),
                                                                    static_cast<int>(cinfo.image_height), coverWidth,
                                                                    coverHeight));
}

// Called at least once per row of blocks while the scans are read.
void WatchScans(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > JpegCodec::kMaxScans) {
        auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
        *err->refusal = JpegCodec::Refusal::TooManyScans;
        std::longjmp(err->jump, 1);
    }
}

bool Fail(DecodeJob& job, const char* line) {
    if (line) LogLine(line);
    jpeg_abort_decompress(job.cinfo);
    return false;
}

bool RunDecode(DecodeJob& job) {
    jpeg_decompress_struct& cinfo = *job.cinfo;
    job.err->refusal = &job.info.refusal;
    if (setjmp(job.err->jump)) return Fail(job, nullptr);
    jpeg_memory_src(&cinfo, job.data, job.size);
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) return Fail(job, "CDiv: Jpeg Header Error");
    if (cinfo.image_width > static_cast<JDIMENSION>(JpegCodec::kMaxDimension) ||
        cinfo.image_height > static_cast<JDIMENSION>(JpegCodec::kMaxDimension) ||
        static_cast<long long>(cinfo.image_width) * cinfo.image_height > JpegCodec::kMaxPixels) {
        job.info.refusal = JpegCodec::Refusal::TooLarge;
        return Fail(job, nullptr);
    }

    const JpegCodec::DecodeOptions& options = *job.options;
    const int bytesPerPixel = BytesPerPixel(options.format);
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    if (cmyk)
        cinfo.out_color_space = JCS_CMYK;
    else
        cinfo.out_color_space = options.format == JpegCodec::PixelFormat::Bgrx32 ? JCS_EXT_BGRX : JCS_EXT_BGR;
    ChooseScale(cinfo, options.coverWidth, options.coverHeight);
    if (!jpeg_start_decompress(&cinfo)) return Fail(job, "CDiv: Jpeg start decompress error");

    job.info.imageWidth = static_cast<int>(cinfo.image_width);
    job.info.imageHeight = static_cast<int>(cinfo.image_height);
    job.info.width = static_cast<int>(cinfo.output_width);
    job.info.height = static_cast<int>(cinfo.output_height);
    job.info.scaleDenom = static_cast<int>(cinfo.scale_denom);
    std::size_t stride = 0;
    std::uint8_t* out = job.sink->Allocate(job.info, stride);
    if (!out || stride < static_cast<std::size_t>(job.info.width) * bytesPerPixel) return Fail(job, "CDiv: Jpeg CreateDIBSection error");

    JSAMPARRAY cmykRow = nullptr;
    if (cmyk) cmykRow = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, cinfo.output_width * 4, 1);
    const bool inverted = cinfo.saw_Adobe_marker;
    const int height = job.info.height;
    const bool lastRowFirst = options.bottomUp != options.rotate180;
    while (cinfo.output_scanline < cinfo.output_height) {
        const int k = static_cast<int>(cinfo.output_scanline);
        std::uint8_t* row = out + static_cast<std::size_t>(lastRowFirst ? height - 1 - k : k) * stride;
        JSAMPROW target = cmyk ? cmykRow[0] : row;
        if (jpeg_read_scanlines(&cinfo, &target, 1) != 1) return Fail(job, "CDiv: Jpeg read scanlines error");
        if (cmyk) CmykToColour(cmykRow[0], row, job.info.width, bytesPerPixel, inverted);
        if (options.rotate180) MirrorRow(row, job.info.width, bytesPerPixel);
        job.sink->RowDecoded(row);
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

// Makes the decompressor when it is not made yet; false when the library could not.
bool Prepare(Decompressor& d) {
    if (d.created) return true;
    InstallErrorManager(d.err);
    d.cinfo.err = &d.err.pub;
    if (setjmp(d.err.jump)) {
        jpeg_destroy_decompress(&d.cinfo);
        return false;
    }
    jpeg_create_decompress(&d.cinfo);
    d.progress.progress_monitor = WatchScans;
    d.cinfo.progress = &d.progress;
    d.created = true;
    return true;
}

// The library keeps a picture's quantisation and Huffman tables for the next one (for
// abbreviated streams), so that a picture without its own would be decoded with the
// last picture's. Each decode starts without any, as in a new object: a missing
// quantisation table is refused, missing Huffman tables are the standard ones. The
// library cannot free one table, so the object is made anew after some hundred.
constexpr int kMaxForgottenTables = 256;

int ForgetTables(jpeg_decompress_struct& cinfo) {
    int forgotten = 0;
    auto forget = [&](auto& table) {
        if (table) ++forgotten;
        table = nullptr;
    };
    for (JQUANT_TBL*& t : cinfo.quant_tbl_ptrs) forget(t);
    for (JHUFF_TBL*& t : cinfo.dc_huff_tbl_ptrs) forget(t);
    for (JHUFF_TBL*& t : cinfo.ac_huff_tbl_ptrs) forget(t);
    return forgotten;
}

bool DecodeWith(Decompressor& d, DecodeJob& job) {
    if (!Prepare(d)) return false;
    job.cinfo = &d.cinfo;
    job.err = &d.err;
    d.busy = true;
    const bool ok = RunDecode(job);
    d.forgottenTables += ForgetTables(d.cinfo);
    if (d.forgottenTables >= kMaxForgottenTables) {
        jpeg_destroy_decompress(&d.cinfo);
        d.created = false;
        d.forgottenTables = 0;
    }
    d.busy = false;
    return ok;
}

thread_local Decompressor t_decompressor;


// Destination into the compressor's own buffer, which is kept from one encode to the
// next and never zero-filled, copied into the caller's vector at the end; growing it
// never lets an exception into the library.
struct BufferDestination {
    jpeg_destination_mgr pub;
    std::unique_ptr<JOCTET[]> buffer;
    std::size_t size = 0;
    std::size_t initialSize = 0;
    std::vector<std::uint8_t>* out = nullptr;
};

// A buffer kept beyond this after an encode goes back to the allocator.
constexpr std::size_t kKeptDestination = 4u << 20;

bool Grow(BufferDestination& dest, std::size_t size, std::size_t used) noexcept {
    std::unique_ptr<JOCTET[]> bigger(new (std::nothrow) JOCTET[size]);
    if (!bigger) return false;
    if (used > 0) std::memcpy(bigger.get(), dest.buffer.get(), used);
    dest.buffer = std::move(bigger);
    dest.size = size;
    return true;
}

void InitDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<BufferDestination*>(cinfo->dest);
    if (dest->size < dest->initialSize && !Grow(*dest, dest->initialSize, 0)) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    dest->pub.next_output_byte = dest->buffer.get();
    dest->pub.free_in_buffer = dest->size;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<BufferDestination*>(cinfo->dest);
    const std::size_t used = dest->size;  // the buffer is full
    if (!Grow(*dest, used * 2, used)) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 1);
    dest->pub.next_output_byte = dest->buffer.get() + used;
    dest->pub.free_in_buffer = dest->size - used;
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<BufferDestination*>(cinfo->dest);
    const std::size_t used = dest->size - dest->pub.free_in_buffer;
    bool copied = false;
    try {
        dest->out->assign(dest->buffer.get(), dest->buffer.get() + used);
        copied = true;
    } catch (...) {
    }
    if (!copied) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 2);  // outside the handler: the exit jumps
}

// One compressor per thread, as for decodes.
struct Compressor {
    jpeg_compress_struct cinfo{};
    ErrorManager err{};
    BufferDestination dest{};
    bool created = false;
    bool busy = false;
    Compressor() = default;
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;
    ~Compressor() {
        if (created) jpeg_destroy_compress(&cinfo);
    }
};

bool Prepare(Compressor& c) {
    if (c.created) return true;
    InstallErrorManager(c.err);
    c.cinfo.err = &c.err.pub;
    if (setjmp(c.err.jump)) {
        jpeg_destroy_compress(&c.cinfo);
        return false;
    }
    jpeg_create_compress(&c.cinfo);
    c.dest.pub.init_destination = InitDestination;
    c.dest.pub.empty_output_buffer = EmptyOutputBuffer;
    c.dest.pub.term_destination = TermDestination;
    c.cinfo.dest = &c.dest.pub;
    c.created = true;
    return true;
}

// An encode in three steps, so that rows can come one at a time; a failed step leaves
// the compressor reset.
bool BeginEncode(Compressor& c, int width, int height, JpegCodec::PixelFormat format, int quality,
                 std::vector<std::uint8_t>& out) {
    jpeg_compress_struct& cinfo = c.cinfo;
    c.dest.out = &out;
    c.dest.initialSize = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) / 2 + 4096;
    if (setjmp(c.err.jump)) {
        jpeg_abort_compress(&cinfo);
        return false;
    }
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = BytesPerPixel(format);
    cinfo.in_color_space = format == JpegCodec::PixelFormat::Bgrx32 ? JCS_EXT_BGRX : JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    return true;
}

bool EncodeRow(Compressor& c, const std::uint8_t* row) {
    if (setjmp(c.err.jump)) {
        jpeg_abort_compress(&c.cinfo);
        return false;
    }
    auto target = const_cast<JSAMPROW>(row);
    jpeg_write_scanlines(&c.cinfo, &target, 1);
    return true;
}

bool EndEncode(Compressor& c) {
    const bool ok = [&] {
        if (setjmp(c.err.jump)) {
            jpeg_abort_compress(&c.cinfo);
            return false;
        }
        jpeg_finish_compress(&c.cinfo);
        return true;
    }();
    if (c.dest.size > kKeptDestination) {
        c.dest.buffer.reset();
        c.dest.size = 0;
    }
    return ok;
}

bool EncodeWith(Compressor& c, const JpegCodec::EncodeSource& source, int quality, std::vector<std::uint8_t>& out) {
    if (!Prepare(c)) return false;
    c.busy = true;
    bool ok = BeginEncode(c, source.width, source.height, source.format, quality, out);
    for (int y = 0; ok && y < source.height; ++y) ok = EncodeRow(c, source.firstRow + static_cast<std::ptrdiff_t>(y) * source.rowStep);
    if (ok) ok = EndEncode(c);
    c.busy = false;
    return ok;
}

thread_local Compressor t_compressor;

}  // namespace

void jpeg_memory_src(jpeg_decompress_struct* cinfo, const unsigned char* data, std::size_t size) {
    if (cinfo->src && cinfo->src->init_source != InitSource) ERREXIT(cinfo, JERR_BUFFER_SIZE);
    if (!cinfo->src) {
        cinfo->src = static_cast<jpeg_source_mgr*>(
            (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(MemorySource)));
    }
    auto* src = reinterpret_cast<MemorySource*>(cinfo->src);
    src->pub.init_source = InitSource;
    src->pub.fill_input_buffer = FillInputBuffer;
    src->pub.skip_input_data = SkipInputData;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = TermSource;
    src->pub.next_input_byte = nullptr;
    src->pub.bytes_in_buffer = 0;
    src->data = data;
    src->size = data ? size : 0;
    src->startOfFile = TRUE;
}

namespace JpegCodec {

bool Decode(const std::uint8_t* data, std::size_t size, const DecodeOptions& options, DecodeSink& sink, DecodeInfo* info) {
    DecodeJob job{};
    job.data = data;
    job.size = size;
    job.options = &options;
    job.sink = &sink;
    bool ok;
    if (!t_decompressor.busy) {
        ok = DecodeWith(t_decompressor, job);
    } else {
        Decompressor own;
        ok = DecodeWith(own, job);
    }
    t_lastRefusal = job.info.refusal;
    if (info) *info = job.info;
    return ok;
}

Refusal LastRefusal() { return t_lastRefusal; }

static_assert(kMaxScans == 100 && kMaxPixels == 8 * 1024 * 1024 && kMaxDimension == 8192, "the texts below say so");

const char* RefusalText(Refusal refusal) {
    switch (refusal) {
        case Refusal::TooLarge: return "picture larger than 8192 x 8192 or 8 megapixels";
        case Refusal::TooManyScans: return "more than 100 scans";
        case Refusal::None: break;
    }
    return "";
}

int CoverScale(int width, int height, int coverWidth, int coverHeight) {
    if (coverWidth <= 0 || coverHeight <= 0) return 1;
    for (int d : {8, 4, 2})
        if ((width + d - 1) / d >= coverWidth && (height + d - 1) / d >= coverHeight) return d;
    return 1;
}

int EffectiveQuality(int quality) { return quality < 0 || quality > 100 ? 100 : quality; }

struct RowEncoder::State {
    Compressor* compressor = nullptr;
    std::unique_ptr<Compressor> own;  // when the thread's own one is busy
    std::vector<std::uint8_t>* out = nullptr;
    int height = 0;
    int rows = 0;
    bool open = false;  // begun, neither finished nor reset
};

RowEncoder::RowEncoder() noexcept = default;

RowEncoder::~RowEncoder() { Drop(); }

void RowEncoder::Drop() noexcept {
    if (!m_state) return;
    if (m_state->open) jpeg_abort_compress(&m_state->compressor->cinfo);
    m_state->compressor->busy = false;
    m_state.reset();
}

bool RowEncoder::Start(int width, int height, PixelFormat format, int quality, std::vector<std::uint8_t>& out) noexcept {
    Drop();
    out.clear();
    if (width <= 0 || height <= 0) return false;
    try {
        m_state = std::make_unique<State>();
        if (t_compressor.busy) m_state->own = std::make_unique<Compressor>();
    } catch (...) {
        m_state.reset();
        return false;
    }
    Compressor& c = m_state->own ? *m_state->own : t_compressor;
    m_state->compressor = &c;
    m_state->out = &out;
    m_state->height = height;
    if (!Prepare(c)) {
        m_state.reset();
        return false;
    }
    c.busy = true;
    m_state->open = BeginEncode(c, width, height, format, EffectiveQuality(quality), out);
    if (!m_state->open) Drop();
    return m_state != nullptr;
}

bool RowEncoder::AddRow(const std::uint8_t* row) noexcept {
    if (!m_state || !m_state->open || m_state->rows >= m_state->height) return false;
    if (!EncodeRow(*m_state->compressor, row)) {
        m_state->open = false;
        return false;
    }
    ++m_state->rows;
    return true;
}

bool RowEncoder::Finish() noexcept {
    if (!m_state) return false;
    std::vector<std::uint8_t>& out = *m_state->out;
    bool ok = m_state->open && m_state->rows == m_state->height;
    if (ok) {
        ok = EndEncode(*m_state->compressor);
        m_state->open = false;
    }
    if (!ok) out.clear();
    Drop();
    return ok;
}

bool Encode(const EncodeSource& source, int quality, std::vector<std::uint8_t>& out) {
    out.clear();
    if (!source.firstRow || source.width <= 0 || source.height <= 0) return false;
    bool ok;
    if (!t_compressor.busy) {
        ok = EncodeWith(t_compressor, source, EffectiveQuality(quality), out);
    } else {
        Compressor own;
        ok = EncodeWith(own, source, EffectiveQuality(quality), out);
    }
    if (!ok) {
        out.clear();
        return false;
    }
    return true;
}

}  // namespace JpegCodec
