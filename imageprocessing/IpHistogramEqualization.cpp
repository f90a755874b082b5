#include "imageprocessing/IpHistogramEqualization.h"

#include <cmath>
#include <cstdint>
#include <new>

#include "imageprocessing/SampleTypes.h"
#include "zutools/Exception.h"
#include "zutools/Histogram.h"
#include "zutools/ParameterDescription.h"

ClIpHistogramEqualization::ClIpHistogramEqualization() : m_pHistogram(nullptr) {
  AddDataType(ClImage::eUInt8);
}

ClIpHistogramEqualization::~ClIpHistogramEqualization() {
  delete m_pHistogram;
}

void ClIpHistogramEqualization::DescribeParameters(ClParameterInterface* list) {
  list->AddImage(&m_pInImage, "InImage", "In: Original Image", ClParameterInterface::eInput, 1.0, 1.0);
  list->AddImage(&m_pOutImage, "OutImage", "Out: Output Image with equalized histogram", ClParameterInterface::eOutput,
                 1.0, 1.0);
}

ClProcessorBase* ClIpHistogramEqualization::CreateInstance() {
  ClIpHistogramEqualization* instance = new (std::nothrow) ClIpHistogramEqualization();
  if (instance == nullptr) throw ClExBadAlloc();
  return instance;
}

const char* ClIpHistogramEqualization::GetName() {
  return "ClIpHistogramEqualization";
}

int ClIpHistogramEqualization::Process(ClImage* in, ClImage* out) {
  if (m_pHistogram == nullptr) {
    m_pHistogram = new (std::nothrow) ClHistogram();
    if (m_pHistogram == nullptr) throw ClExBadAlloc();
  }
  m_pHistogram->Create(*in);
  return ClIp1to1Base::Process(in, out);
}

double ClIpHistogramEqualization::MapValue(ClImage* in, ClImage* out, double x) {
  int32_t count = 0;
  if (x >= 0.0) {
    const int32_t last = x >= 255.0 ? 255 : IpSamples::FromDouble<int32_t>(std::floor(x));
    for (int bin = 0; bin <= last; ++bin) count += m_pHistogram->m_nBins[bin];
  }
  // The pixel count as the 32-bit product the samples were counted in.
  const int32_t pixels = static_cast<int32_t>(static_cast<int64_t>(in->Width()) * in->Height());
  return (out->MaxValue() - out->MinValue()) * count / pixels;
}

void ClIpHistogramEqualization::FillLut(ClImage* in, ClImage* out, TpArrayStatic<unsigned char>& table) {
  // MapValue of 0..255 with the count of each entry running on from the last.
  const int32_t pixels = static_cast<int32_t>(static_cast<int64_t>(in->Width()) * in->Height());
  const double range = out->MaxValue() - out->MinValue();
  int32_t count = 0;
  for (int v = 0; v < 256; ++v) {
    count += m_pHistogram->m_nBins[v];
    table.m_pData[v] = IpSamples::FromDouble<unsigned char>(range * count / pixels);
  }
}
