 select * from V_RPT_YFK_DETAIL order by FINDEX,FDATE 
