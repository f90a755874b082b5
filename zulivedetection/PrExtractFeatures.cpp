#include "zulivedetection/PrExtractFeatures.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include <boost/thread/thread.hpp>

#include "platform/System.h"
#include "zulivedetection/PrAnalyseRidgeSpectrum.h"
#include "zulivedetection/PrCheckHipass.h"
#include "zulivedetection/PrCheckRidgeEdges.h"
#include "zulivedetection/PrFingerMinMaxMean.h"
#include "zulivedetection/PrGelatineCheck.h"
#include "zulivedetection/PrGetOstrelProfileValuesFD.h"
#include "zulivedetection/PrGetQuarnValues.h"
#include "zulivedetection/PrRidgeEdgeCheck.h"
#include "zulivedetection/PrRidgeStatistics.h"
#include "zulivedetection/PrVariousBasicFeatures.h"
#include "zulivedetection/ThreadStart.h"
#include "zutools/Exception.h"
#include "zutools/StatusCodes.h"
#include "zutools/ZuLogging.h"

namespace {

const char kSource[] = "PrExtractFeatures";

// What one worker thread runs: one extractor into its own two vectors.
struct SingleFeatureExtractorWorker {
  ClPrLiveDetectionFeatureExtractorBase* m_pExtractor;
  TpArrayDynamic<double, 10>* m_pRawValues;
  TpArrayDynamic<double, 10>* m_pCorrectedValues;
  const int* m_pnCorrectionMode;
  std::exception_ptr* m_pFailure;

  void operator()() const {
    // Nothing may leave a thread: the failure is carried back to Process.
    try {
      char name[128];
      std::snprintf(name, sizeof name, "Processor %s", m_pExtractor->GetName());
      SetThreadName(name);
      m_pExtractor->Execute();
      m_pExtractor->AppendValues(m_pRawValues);
      m_pExtractor->AppendCorrectedValues(m_pCorrectedValues, *m_pnCorrectionMode);
    } catch (...) {
      *m_pFailure = std::current_exception();
    }
  }
};

void CopyValues(const TpArrayDynamic<double, 10>& source, TpArrayDynamic<double, 10>& target) {
  target.Resize(source.GetCount());
  for (int i = 0; i < source.GetCount(); ++i) target.m_pData[i] = source.m_pData[i];
}

}  // namespace

ClPrExtractFeatures::ClPrExtractFeatures() : m_nCorrectionMode(0) {
  ClPrExtractFeatures::ResetParameters();
}

ClPrExtractFeatures::~ClPrExtractFeatures() = default;

void ClPrExtractFeatures::ResetParameters() {
  m_poInSample = nullptr;
  m_nCorrectionMode = 0;
}

ClProcessorBase* ClPrExtractFeatures::CreateInstance() {
  ClProcessorBase* p = new (std::nothrow) ClPrExtractFeatures();
  if (p == nullptr) throw ClExBadAlloc();
  return p;
}

const char* ClPrExtractFeatures::GetName() {
  return "ClPrExtractFeatures";
}

namespace {

// Appends a new T; the extractor is freed again when the list cannot grow.
template <class T>
void AddExtractor(ClPrExtractFeatures::ClExtractors& extractors) {
  std::unique_ptr<ClPrLiveDetectionFeatureExtractorBase> extractor(new T());
  extractors.push_back(std::move(extractor));
}

}  // namespace

ClPrExtractFeatures::ClExtractors ClPrExtractFeatures::CreateExtractors() {
  ClExtractors extractors;
  AddExtractor<ClPrVariousBasicFeatures>(extractors);
  AddExtractor<ClPrGetQuarnValues>(extractors);
  AddExtractor<ClPrRidgeStatistics>(extractors);
  AddExtractor<ClPrGelatineCheck>(extractors);
  AddExtractor<ClPrRidgeEdgeCheck>(extractors);
  AddExtractor<ClPrGetOstrelProfileValuesFD>(extractors);
  AddExtractor<ClPrAnalyseRidgeSpectrum>(extractors);
  AddExtractor<ClPrCheckRidgeEdges>(extractors);
  AddExtractor<ClPrCheckHipass>(extractors);
  AddExtractor<ClPrFingerMinMaxMean>(extractors);
  return extractors;
}

int ClPrExtractFeatures::Process() {
  try {
    return Run();
  } catch (const std::bad_alloc&) {
    throw ClExBadAlloc();
  }
}

int ClPrExtractFeatures::Run() {
  if (m_poInSample == nullptr) {
    throw ClException("Input sample not assigned", ZRC_ERROR_BAD_POINTER, false, kSource, __LINE__);
  }
  ClExtractors extractors = CreateExtractors();
  // The extractors end in reverse order, also when one fails.
  struct StReverseRelease {
    ClExtractors& list;
    ~StReverseRelease() {
      while (!list.empty()) list.pop_back();
    }
  } release{extractors};
  const size_t count = extractors.size();
  TpArrayDynamic<double, 10> raw;
  TpArrayDynamic<double, 10> corrected;

  if (Vlm::sys::GetProcessorCount() <= 1) {
    m_poInSample->GetROI(128);
    for (auto& extractor : extractors) {
      extractor->m_poInSample = m_poInSample;
      extractor->Execute();
      extractor->AppendValues(&raw);
      extractor->AppendCorrectedValues(&corrected, m_nCorrectionMode);
    }
  } else {
    std::vector<TpArrayDynamic<double, 10>> raws(count);
    std::vector<TpArrayDynamic<double, 10>> correcteds(count);
    std::vector<std::exception_ptr> failures(count);
    std::exception_ptr startFailure;
    {
      // Room for every thread before the first starts: a thread once started
      // is always joined before the data it uses goes.
      std::vector<boost::thread> threads;
      threads.reserve(count);
      for (size_t i = 0; i < count; ++i) {
        extractors[i]->m_poInSample = m_poInSample;
        try {
          StartWorkerThread(&threads, SingleFeatureExtractorWorker{extractors[i].get(), &raws[i], &correcteds[i],
                                                                   &m_nCorrectionMode, &failures[i]});
        } catch (...) {
          // A thread that cannot be started: join the others, then fail.
          startFailure = std::current_exception();
          break;
        }
      }
      for (boost::thread& thread : threads) thread.join();
    }
    if (startFailure) std::rethrow_exception(startFailure);
    for (const std::exception_ptr& failure : failures) {
      if (failure) std::rethrow_exception(failure);
    }
    // Both vectors take each extractor's raw count.
    for (size_t i = 0; i < count; ++i) {
      AppendAll(raws[i], &raw);
      for (int j = 0; j < raws[i].GetCount() && j < correcteds[i].GetCount(); ++j) {
        corrected.Add(correcteds[i].m_pData[j]);
      }
    }
  }
  CopyValues(raw, m_aRawValues);
  CopyValues(corrected, m_aCorrectedValues);
  return 0;
}

void ClPrExtractFeatures::AppendCorrectedValues(ClValues* out, int) {
  if (out == nullptr) throw ClException("No output vector assigend", ZRC_ERROR_BAD_POINTER, false, kSource, __LINE__);
  AppendAll(m_aCorrectedValues, out);
}
