// zelkpng-mpi: zelkpng's densities from several processes (Open MPI).
//   mpirun -n N zelkpng-mpi --density [OPTIONS] FILE.npy ...
// Each process reads its own share of every file's rows (by byte ranges,
// with pread), the shares' ranges are combined into the one data box, each
// process counts its own points in the view the first process sets, and
// the counts are summed into the first process, which alone opens and
// writes the PNG.  The picture is byte for byte zelkpng's: the same box,
// the same view, the same counts, whichever way the points were shared.
// A process that cannot read its share ends the run on every process, with
// an error and no file.
#include <mpi.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "binary.h"
#include "density.h"
#include "error.h"
#include "program_exit.h"
#include "this_kind.h"
#include "viewer.h"

namespace {

// What the first process sends before each count: go on (with a view), or
// stop (0: the picture is written; -1: it could not be).
struct view_message {
    int go;
    density_view view;
};

class mpi_sharing : public binary_sharing {
public:
    mpi_sharing(int r, int n) {
        rank = r;
        ranks = n;
    }

    void combine(binary_scan& s, const zelk_error* failure, const char* name) override {
        int ok = failure == nullptr, all = 0;
        MPI_Allreduce(&ok, &all, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
        if (!ok) throw *failure;
        if (!all)
            throw zelk_error(EXIT_FAILED, said("%s: another process could not read its share of the points; nothing "
                                               "is drawn",
                                               name));
        double lo[3], hi[3];
        int64_t counts[2] = {s.points, s.inside}, sums[2];
        MPI_Allreduce(s.min, lo, 3, MPI_DOUBLE, MPI_MIN, MPI_COMM_WORLD);
        MPI_Allreduce(s.max, hi, 3, MPI_DOUBLE, MPI_MAX, MPI_COMM_WORLD);
        MPI_Allreduce(counts, sums, 2, MPI_INT64_T, MPI_SUM, MPI_COMM_WORLD);
        for (int k = 0; k < 3; k++) s.min[k] = lo[k], s.max[k] = hi[k];
        s.points = sums[0], s.inside = sums[1];
    }

    void add(std::shared_ptr<binary_part> part) override { parts_.push_back(std::move(part)); }

    std::shared_ptr<point_source> source() override {
        if (!source_) source_ = std::make_shared<shared_counts>(*this);
        return source_;
    }

    // This process's points counted under a view and summed into the first.
    void count_mine(const density_view& v, uint64_t* sum) {
        const size_t cells = static_cast<size_t>(v.width) * static_cast<size_t>(v.height);
        std::vector<uint64_t> mine(cells, 0);
        for (const std::shared_ptr<binary_part>& p : parts_) p->count(v, mine.data());
        MPI_Reduce(mine.data(), sum, static_cast<int>(cells), MPI_UINT64_T, MPI_SUM, 0, MPI_COMM_WORLD);
    }

    // The first process's frames: the view sent, every process's counts summed.
    class shared_counts : public point_source {
    public:
        explicit shared_counts(mpi_sharing& s) : sharing_(s) {}
        void count(const density_view& v, uint64_t* counts) override {
            view_message m{1, v};
            MPI_Bcast(&m, sizeof m, MPI_BYTE, 0, MPI_COMM_WORLD);
            sharing_.count_mine(v, counts);
        }

    private:
        mpi_sharing& sharing_;
    };

    // The other processes: counts for each view the first sends, until it
    // says stop; what it said.
    int serve() {
        for (;;) {
            view_message m{};
            MPI_Bcast(&m, sizeof m, MPI_BYTE, 0, MPI_COMM_WORLD);
            if (m.go != 1) return m.go;
            count_mine(m.view, nullptr);
        }
    }
    void stop(int how) {
        view_message m{how, density_view{}};
        MPI_Bcast(&m, sizeof m, MPI_BYTE, 0, MPI_COMM_WORLD);
    }

private:
    std::vector<std::shared_ptr<binary_part>> parts_;
    std::shared_ptr<point_source> source_;
};

void run(int argc, char** argv, device& d, mpi_sharing& sharing) {
    request r = parse_request(argc, argv, d);
    check_request(r, d);
    if (r.density == density_scale::none || !binary_input(r))
        throw zelk_error(EXIT_USAGE, said("draws densities of binary data: --density, and .npy files or --binary xyz"));
    r.sharing = &sharing;
    // (Every process reads its share here, and they meet to combine them.)
    const plot p = make_plot(std::move(r), d);
    if (sharing.rank != 0) {
        if (sharing.serve() < 0)
            throw zelk_error(EXIT_FAILED, said("the process writing the picture could not finish it"));
        return;
    }
    try {
        drawing dw(p, d);
        dw.start();
        dw.draw_frame();
        dw.finish();
        if (!p.req.options.quiet) fputs(dw.report().c_str(), stdout);
    } catch (const zelk_error&) {
        sharing.stop(-1);
        throw;
    }
    sharing.stop(0);
}

}  // namespace

int main(int argc, char** argv) {
    MPI_Init(&argc, &argv);
    int rank = 0, ranks = 1;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &ranks);
    int status = 0;
    {
        device d(this_kind);
        mpi_sharing sharing(rank, ranks);
        try {
            run(argc, argv, d, sharing);
        } catch (const zelk_error& e) {
            // The first process says everything; the others what went wrong
            // (a share that could not be read), not the usage or --help.
            if (rank == 0 || e.status == EXIT_FAILED) {
                fputs(e.out.c_str(), stdout);
                fflush(stdout);
                fputs(e.err.c_str(), stderr);
            }
            status = e.status;
        }
        status = finish_standard_output(status);
    }
    MPI_Finalize();
    return status;
}
