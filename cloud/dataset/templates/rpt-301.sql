 select * from V_RPT_SHOUFACUN_TOTAL order by FCPNumber 
